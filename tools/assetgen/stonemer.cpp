// STONEMER: a sandstone quarry in the late afternoon. Terraced walls step down into the pit, a
// timber derrick swings a block over it, an aqueduct is being raised along the far rim, and
// flat-topped mesas stand in the warm haze behind.

#include <QLinearGradient>
#include <cmath>
#include <vector>

#include "palette.h"
#include "pictures.h"
#include "scenery.h"

namespace korva::assetgen {

namespace {

const QColor SAND_LIT{0xf7, 0xc4, 0x7e};
const QColor SAND{0xd4, 0x92, 0x4f};
const QColor SAND_SHADE{0x8a, 0x52, 0x34};
const QColor TIMBER{0x2a, 0x1c, 0x18};

// Flat-topped buttes along `base`, their tops levelled at a few heights.
QPainterPath mesas(double width, double base, std::uint64_t seed) {
    Rng rng(seed);
    QPainterPath path;
    path.moveTo(-10, base);
    for (double x = -10; x < width + 10;) {
        const double run = rng.uniform(60, 220), top = base - rng.uniform(16, 80);
        const double slope = rng.uniform(14, 30);
        path.lineTo(x + slope, top + rng.uniform(-4, 4));
        path.lineTo(x + run - slope, top + rng.uniform(-4, 4));
        path.lineTo(x + run, base - rng.uniform(0, 18));
        x += run + rng.uniform(-6, 40);
    }
    path.lineTo(width + 10, base + 400);
    path.lineTo(-10, base + 400);
    path.closeSubpath();
    return path;
}

// The quarry's profile: benches stepping down from both rims to the floor. Each entry is the
// x at which a bench ends and the bench's height.
struct Bench {
    double until, y;
};

QPainterPath terraces(const std::vector<Bench>& benches, double floor) {
    QPainterPath path;
    double x = -10;
    path.moveTo(x, floor);
    for (const Bench& b : benches) {
        path.lineTo(x, b.y);
        path.lineTo(b.until, b.y);
        x = b.until;
    }
    path.lineTo(x, floor);
    path.closeSubpath();
    return path;
}

// Bedded sandstone: horizontal strata of varying tone, crossed by the saw cuts where blocks
// have been lifted out. `scale` shrinks the bedding for walls further away.
void strata(QPainter& painter, const QPainterPath& area, double scale, std::uint64_t seed) {
    painter.save();
    painter.setClipPath(area);
    const QRectF box = area.boundingRect();
    Rng rng(seed);
    painter.setPen(Qt::NoPen);
    for (double y = box.top(); y < box.bottom();) {
        const double bed = rng.uniform(6, 26) * scale;
        const double tone = (fbm(y / (60 * scale), seed, 3) + 1) / 2;
        painter.fillRect(QRectF(box.left(), y, box.width(), bed + 0.5),
                         palette::mix(SAND_SHADE, SAND_LIT, 0.25 + 0.6 * tone));
        painter.fillRect(QRectF(box.left(), y, box.width(), 1), QColor(0x5a, 0x3a, 0x2a, 70));
        y += bed;
    }
    painter.setBrush(Qt::NoBrush);
    for (double x = box.left(); x < box.right();) {
        x += rng.uniform(40, 130) * scale;
        const double top = box.top() + rng.uniform(0, box.height());
        painter.setPen(QPen(QColor(0x4a, 0x30, 0x24, 90), 1.2));
        painter.drawLine(QPointF(x, top), QPointF(x, top + rng.uniform(20, 90) * scale));
    }
    painter.restore();
}

void derrick(QPainter& painter, QPointF foot, double scale) {
    auto at = [&](double x, double y) { return foot + QPointF(x, y) * scale; };
    painter.setPen(QPen(TIMBER, 7 * scale, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(at(0, 0), at(0, -240));
    painter.drawLine(at(-50, 0), at(0, -240));
    painter.drawLine(at(40, 0), at(0, -200));
    painter.setPen(QPen(TIMBER, 5 * scale, Qt::SolidLine, Qt::RoundCap));
    const QPointF boom_tip = at(-260, -190);
    painter.drawLine(at(0, -40), boom_tip);
    painter.setPen(QPen(TIMBER, 1.6 * scale));
    painter.drawLine(at(0, -240), boom_tip);
    painter.drawLine(boom_tip, boom_tip + QPointF(0, 120 * scale));
    // The block it carries, lit on the sun side.
    const QRectF block(boom_tip + QPointF(-22, 120) * scale, QSizeF(44, 34) * scale);
    painter.fillRect(block, SAND_SHADE);
    painter.fillRect(QRectF(block.topRight() - QPointF(9 * scale, 0), QSizeF(9 * scale, block.height())), SAND);
    painter.setPen(QPen(TIMBER, 1.4 * scale));
    painter.drawLine(boom_tip + QPointF(0, 120 * scale), block.topLeft() + QPointF(4, 0));
    painter.drawLine(boom_tip + QPointF(0, 120 * scale), block.topRight() - QPointF(4, 0));
}

// An aqueduct under construction along `rim`, from `left` to `right`: finished arches carry
// the deck, the last bays are bare piers, and a timber centering waits in the first open one.
void aqueduct(QPainter& painter, double left, double right, double rim, const QColor& stone, const QColor& lit) {
    const double pier = 24, opening = 64, bay = pier + opening, height = 150, radius = opening / 2;
    const double spring = rim - height + 23 + radius;
    const int bays = static_cast<int>((right - left) / bay);
    const int finished = bays - 2;
    QPainterPath body;
    body.addRect(left, rim - height, finished * bay + pier, height);
    for (int i = 0; i < finished; ++i) {
        const double x = left + pier + i * bay;
        QPainterPath shaft, crown;
        shaft.addRect(x, spring, opening, rim - spring + 1);
        crown.addEllipse(QPointF(x + radius, spring), radius, radius);
        body = body.subtracted(shaft.united(crown));
    }
    // Bare piers beyond the deck, each a few courses shorter than the last.
    for (int i = finished; i <= bays; ++i) {
        const double x = left + i * bay;
        const double top = spring - 10 + (i - finished) * 38;
        body.addRect(x, top, pier, rim - top);
    }
    body = body.simplified();
    painter.fillPath(body, stone);
    painter.save();
    painter.setClipPath(body);
    for (double y = rim - height + 6; y < rim; y += 9)
        painter.fillRect(QRectF(left, y, right - left + bay, 1), palette::alpha(lit, 0.12));
    // The sun is to the right: every pier's right face is lit.
    for (int i = 0; i <= bays; ++i)
        painter.fillRect(QRectF(left + i * bay + pier - 5, rim - height, 5, height), palette::alpha(lit, 0.5));
    painter.restore();
    painter.fillRect(QRectF(left - 4, rim - height - 3, finished * bay + pier + 8, 5), palette::mix(stone, lit, 0.5));

    // Timber centering in the first unfinished opening, and the rope from the crane above it.
    const double cx = left + pier + finished * bay + radius;
    painter.setPen(QPen(TIMBER, 3));
    painter.setBrush(Qt::NoBrush);
    painter.drawArc(QRectF(cx - radius, spring - radius, opening, opening), 0, 180 * 16);
    painter.drawLine(QPointF(cx - radius, spring), QPointF(cx + radius, spring));
    for (double k : {-0.6, 0.0, 0.6}) {
        painter.drawLine(QPointF(cx + k * radius, spring),
                         QPointF(cx + k * radius, spring - radius * std::sqrt(1 - k * k)));
    }
    painter.drawLine(QPointF(cx - radius + 3, spring), QPointF(cx - radius + 3, rim));
    painter.drawLine(QPointF(cx + radius - 3, spring), QPointF(cx + radius - 3, rim));
    const QPointF mast(left + finished * bay - 20, rim - height - 3);
    painter.setPen(QPen(TIMBER, 4, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(mast, mast - QPointF(0, 70));
    painter.drawLine(mast - QPointF(0, 60), mast + QPointF(130, -84));
    painter.setPen(QPen(TIMBER, 1.4));
    painter.drawLine(mast - QPointF(0, 70), mast + QPointF(130, -84));
    painter.drawLine(mast + QPointF(130, -84), mast + QPointF(130, -10));
    painter.fillRect(QRectF(mast + QPointF(116, -10), QSizeF(28, 20)), stone);
}

// A stack of cut blocks seen from a little above: lit top, lit right face, shaded front.
void block_stack(QPainter& painter, QPointF foot, double size, const std::vector<QPoint>& cells) {
    const QPointF depth(size * 0.45, -size * 0.3);
    for (const QPoint& cell : cells) {
        const QPointF o = foot + QPointF(cell.x() * size, -cell.y() * size - size);
        const QRectF front(o, QSizeF(size, size));
        QPolygonF top({front.topLeft(), front.topLeft() + depth, front.topRight() + depth, front.topRight()});
        QPolygonF side({front.topRight(), front.topRight() + depth, front.bottomRight() + depth, front.bottomRight()});
        painter.setPen(QPen(QColor(0x3a, 0x26, 0x1e), 1.2));
        painter.setBrush(QColor(0x8c, 0x5f, 0x3e));
        painter.drawRect(front);
        painter.setBrush(SAND_LIT);
        painter.drawPolygon(top);
        painter.setBrush(SAND);
        painter.drawPolygon(side);
    }
}

// The near lip of the quarry in shadow: a stepped row of blocks along the foot of the picture,
// piled higher at the corners so the eye is led into the pit.
void near_ledge(QPainter& painter, double width, double height, double block, std::uint64_t seed) {
    Rng rng(seed);
    QPainterPath ledge;
    std::vector<QLineF> lips;
    for (double x = -block / 2; x < width; x += block) {
        const double edge = std::abs(x + block / 2 - width * 0.52) / (width * 0.52);  // 0 mid, 1 corners
        const int stack = static_cast<int>(std::floor(edge * edge * 3.2 + rng.uniform(0, 0.35)));
        const double top = height - block * (stack + 0.45);
        ledge.addRect(x, top, block, height - top + 2);
        lips.emplace_back(QPointF(x, top), QPointF(x + block, top));
    }
    ledge = ledge.simplified();
    painter.fillPath(ledge, QColor(0x3a, 0x22, 0x26));
    painter.save();
    painter.setClipPath(ledge);
    for (const QLineF& lip : lips) {
        painter.fillRect(QRectF(lip.p1(), QSizeF(lip.length(), 3)), QColor(0xf4, 0xb8, 0x7c, 220));
        painter.fillRect(QRectF(lip.p1() + QPointF(0, 2.5), QSizeF(1, block)), QColor(0x10, 0x08, 0x0c, 120));
    }
    painter.restore();
}

}  // namespace

QImage render_stonemer(QSize size) {
    const double w = size.width(), h = size.height();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    vertical_gradient(painter, QRectF(0, 0, w, h),
                      {{0, QColor(0x1b, 0x1f, 0x2e)},
                       {0.3, QColor(0x5a, 0x44, 0x50)},
                       {0.5, QColor(0xc9, 0x82, 0x5a)},
                       {0.62, QColor(0xf4, 0xb8, 0x77)},
                       {1, QColor(0xf8, 0xd4, 0x9a)}});
    const QPointF sun(w * 0.72, h * 0.42);
    glow(painter, sun, 520, palette::alpha(QColor(0xff, 0xd2, 0x8a), 0.45));
    glow(painter, sun, 46, palette::alpha(QColor(0xff, 0xf3, 0xd6), 0.95), 0.55);
    cloud_streaks(painter, size, QRectF(-100, h * 0.12, w + 100, h * 0.3), 12, QColor(0xf4, 0xb8, 0x86, 60), 80);

    painter.fillPath(mesas(w, h * 0.58, 81), QColor(0xc9, 0x8c, 0x66));
    haze(painter, w, h * 0.42, h * 0.58, palette::alpha(QColor(0xf6, 0xc4, 0x8a), 0.55));
    aqueduct(painter, 150, 900, h * 0.585, QColor(0x9e, 0x68, 0x52), QColor(0xff, 0xd8, 0x9c));

    // The quarry's back wall, across the pit and softened by the dust in the air.
    const std::vector<Bench> back = {{140, h * 0.575}, {960, h * 0.585}, {w + 10, h * 0.57}};
    const QPainterPath back_wall = terraces(back, h + 10);
    strata(painter, back_wall, 0.5, 86);
    painter.fillPath(back_wall, QColor(0xf0, 0xb0, 0x88, 110));
    haze(painter, w, h * 0.6, h * 0.95, palette::alpha(QColor(0x9a, 0x5a, 0x52), 0.5));
    double lip = -10;
    for (const Bench& b : back) {
        painter.fillRect(QRectF(lip, b.y - 0.5, b.until - lip, 2), palette::alpha(SAND_LIT, 0.7));
        lip = b.until;
    }

    const double floor = h + 10;
    const std::vector<Bench> profile = {{170, h * 0.63},  {300, h * 0.7},  {400, h * 0.77},
                                        {470, h * 0.84},  {830, h * 0.92}, {905, h * 0.84},
                                        {1010, h * 0.77}, {1115, h * 0.7}, {w + 10, h * 0.645}};
    const QPainterPath ground = terraces(profile, floor);
    strata(painter, ground, 1.0, 83);
    // The left wall faces the low sun and glows; the right one stands in its own shadow.
    painter.save();
    painter.setClipPath(ground);
    QLinearGradient sunlit(QPointF(0, h * 0.62), QPointF(0, h * 0.9));
    sunlit.setColorAt(0, QColor(0xff, 0xc8, 0x78, 110));
    sunlit.setColorAt(1, QColor(0xff, 0xc8, 0x78, 0));
    painter.fillRect(QRectF(0, 0, 830, h), sunlit);
    painter.fillRect(QRectF(830, 0, w, h), QColor(0x4a, 0x26, 0x3a, 150));
    vertical_gradient(painter, QRectF(0, h * 0.62, w, h * 0.38),
                      {{0, QColor(0x2a, 0x1a, 0x1e, 0)}, {1, QColor(0x24, 0x16, 0x1c, 130)}});
    painter.restore();
    // Each bench's tread catches the sun as a bright band with a thin shadow under its lip.
    double x = -10;
    for (const Bench& b : profile) {
        const bool shaded = x >= 830;
        vertical_gradient(painter, QRectF(x, b.y - 1, b.until - x, 8),
                          {{0, shaded ? QColor(0xe0, 0xa8, 0x78) : QColor(0xff, 0xe0, 0xa8)},
                           {1, shaded ? QColor(0xa0, 0x6c, 0x5a) : SAND}});
        painter.fillRect(QRectF(x, b.y + 7, b.until - x, 2), QColor(0x3a, 0x22, 0x20, 120));
        x = b.until;
    }

    block_stack(painter, {20, h * 0.63}, 26, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 1}, {1, 1}});
    derrick(painter, {w - 110, h * 0.645}, 1.0);

    block_stack(painter, {w * 0.56, h * 0.92}, 34, {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {0, 2}});

    near_ledge(painter, w, h, 44, 87);

    // Dust hanging in the sunlight over the pit.
    Rng dust(85);
    for (int i = 0; i < 140; ++i) {
        const QPointF at(dust.uniform(w * 0.3, w), dust.uniform(h * 0.35, h * 0.9));
        const double near_sun = 1 - std::min(1.0, std::hypot(at.x() - sun.x(), at.y() - sun.y()) / 600);
        glow(painter, at, dust.uniform(1.5, 4), palette::alpha(QColor(0xff, 0xe4, 0xb0), 0.2 + 0.6 * near_sun));
    }

    vignette(painter, size, 0.45);
    painter.end();
    grain(image, 2, 13);
    return image;
}

}  // namespace korva::assetgen
