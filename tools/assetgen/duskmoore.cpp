// DUSKMOORE: the moor at dusk. The sun sinks orange into purple hills, mist gathers in the
// hollows, and the broken keep and arcade of an old stronghold stand black against the glow,
// with a dead tree and a ring of standing stones nearer by.

#include <QLinearGradient>
#include <cmath>
#include <numbers>

#include "palette.h"
#include "pictures.h"
#include "scenery.h"

namespace korva::assetgen {

namespace {

const QColor EMBER_LIGHT{0xff, 0x9a, 0x55};

// A rectangle whose top edge is broken into ragged steps, as weathered masonry falls.
QPainterPath broken_block(QRectF box, double ragged, std::uint64_t seed) {
    Rng rng(seed);
    QPainterPath path;
    path.moveTo(box.bottomLeft());
    path.lineTo(box.left(), box.top() + rng.uniform(0, ragged));
    for (double x = box.left(); x < box.right();) {
        const double step = rng.uniform(5, 14);
        x = std::min(box.right(), x + step);
        path.lineTo(x, box.top() + rng.uniform(0, ragged));
    }
    path.lineTo(box.bottomRight());
    path.closeSubpath();
    return path;
}

// A round-headed opening cut through a wall.
QPainterPath opening(double x, double bottom, double width, double height) {
    QPainterPath shaft, head;
    shaft.addRect(x, bottom - height + width / 2, width, height - width / 2);
    head.addEllipse(QPointF(x + width / 2, bottom - height + width / 2), width / 2, width / 2);
    return shaft.united(head);
}

// The stronghold's remains: a keep with one wall still standing to full height, and an
// arcade running off to the right, its far end reduced to stumps.
QPainterPath ruin(QPointF foot) {
    QPainterPath keep = broken_block(QRectF(foot.x(), foot.y() - 240, 78, 240), 26, 111);
    // The keep's upper storey has lost its right half.
    QPainterPath collapse;
    collapse.moveTo(foot + QPointF(40, -250));
    collapse.lineTo(foot + QPointF(90, -250));
    collapse.lineTo(foot + QPointF(90, -130));
    collapse.lineTo(foot + QPointF(62, -150));
    collapse.lineTo(foot + QPointF(52, -196));
    collapse.closeSubpath();
    keep = keep.subtracted(collapse);
    keep = keep.subtracted(opening(foot.x() + 16, foot.y() - 150, 12, 40));
    keep = keep.subtracted(opening(foot.x() + 30, foot.y() - 40, 20, 46));

    QPainterPath arcade = broken_block(QRectF(foot.x() + 76, foot.y() - 120, 200, 120), 18, 112);
    // The arcade slumps towards its far end.
    QPainterPath slump;
    slump.moveTo(foot + QPointF(170, -140));
    slump.lineTo(foot + QPointF(290, -140));
    slump.lineTo(foot + QPointF(290, -20));
    slump.lineTo(foot + QPointF(250, -36));
    slump.lineTo(foot + QPointF(226, -70));
    slump.lineTo(foot + QPointF(200, -82));
    slump.closeSubpath();
    arcade = arcade.subtracted(slump);
    for (int i = 0; i < 4; ++i) arcade = arcade.subtracted(opening(foot.x() + 90 + i * 46, foot.y(), 30, 78));

    QPainterPath rubble;
    Rng rng(113);
    for (int i = 0; i < 14; ++i) {
        const double x = foot.x() + rng.uniform(-30, 320), s = rng.uniform(5, 13);
        rubble.addRect(x, foot.y() - s * 0.8, s, s);
    }
    return keep.united(arcade).united(rubble);
}

// A bare tree: each limb forks into two or three thinner ones until the twigs.
void limb(QPainterPath& path, QPointF from, double angle, double length, double width, int depth, Rng& rng) {
    const QPointF to = from + QPointF(std::cos(angle), -std::sin(angle)) * length;
    const QPointF side(-std::sin(angle) * width / 2, -std::cos(angle) * width / 2);
    const QPointF tip_side = side * 0.62;
    QPolygonF piece({from - side, from + side, to + tip_side, to - tip_side});
    path.addPolygon(piece);
    path.closeSubpath();
    if (depth == 0) return;
    const int forks = rng.chance(0.3) ? 3 : 2;
    for (int i = 0; i < forks; ++i) {
        const double turn = (i - (forks - 1) / 2.0) * rng.uniform(0.45, 0.75) + rng.uniform(-0.15, 0.15);
        limb(path, to, angle + turn, length * rng.uniform(0.62, 0.78), width * 0.62, depth - 1, rng);
    }
}

}  // namespace

QImage render_duskmoore(QSize size) {
    const double w = size.width(), h = size.height();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    vertical_gradient(painter, QRectF(0, 0, w, h),
                      {{0, QColor(0x10, 0x09, 0x22)},
                       {0.3, QColor(0x34, 0x1a, 0x50)},
                       {0.5, QColor(0x86, 0x36, 0x5e)},
                       {0.63, QColor(0xe0, 0x6c, 0x44)},
                       {0.7, QColor(0xff, 0xb0, 0x62)},
                       {1, QColor(0x3a, 0x1c, 0x40)}});
    stars(painter, QRectF(0, 0, w, h * 0.35), 140, 121, QColor(0xf4, 0xe8, 0xff, 200));
    const QPointF sun(w * 0.3, h * 0.69);
    glow(painter, sun, 600, palette::alpha(QColor(0xff, 0x9a, 0x50), 0.45));
    glow(painter, sun, 150, palette::alpha(QColor(0xff, 0xd0, 0x80), 0.55));
    painter.setBrush(QColor(0xff, 0xd8, 0x96));
    painter.drawEllipse(sun, 56, 56);
    cloud_streaks(painter, size, QRectF(-100, h * 0.3, w + 100, h * 0.28), 16, QColor(0xff, 0x9a, 0x7a, 70), 122);
    cloud_streaks(painter, size, QRectF(-100, h * 0.1, w + 100, h * 0.2), 10, QColor(0x6a, 0x3a, 0x7a, 90), 123);

    const Ridge far{w, h * 0.74, 50, 260, 124, 0, 3};
    const Ridge middle{w, h * 0.8, 70, 330, 125, 0, 3};
    const Ridge near{w, h * 0.9, 60, 420, 126, 0, 3};

    painter.fillPath(far.area(h + 10), QColor(0x6a, 0x34, 0x5e));
    haze(painter, w, h * 0.66, h * 0.8, palette::alpha(QColor(0xf0, 0x8a, 0x70), 0.45));
    // Mist lying in the hollow between the ranges.
    haze(painter, w, h * 0.7, h * 0.86, palette::alpha(QColor(0xd8, 0x9c, 0xc8), 0.35), true);

    const QColor silhouette(0x1e, 0x10, 0x2a);
    painter.fillPath(middle.area(h + 10), QColor(0x3a, 0x1e, 0x46));
    const double ruin_x = w * 0.62;
    const QPainterPath remains = ruin({ruin_x, middle.height_at(ruin_x + 120) + 14});
    // The sun catches only the west-facing edges: light the whole shape, then cover all of it
    // but a sliver on that side.
    painter.fillPath(remains, palette::mix(silhouette, EMBER_LIGHT, 0.7));
    painter.save();
    painter.setClipPath(remains);
    painter.fillPath(remains.translated(2.5, 0), silhouette);
    painter.restore();

    // A ring of standing stones on the middle rise, left of the sun: rough slabs, some leaning,
    // one pair still carrying its lintel.
    Rng stones(127);
    QPainterPath ring;
    double lintel_left = 0;
    for (int i = 0; i < 6; ++i) {
        const double x = w * 0.06 + i * 30 + stones.uniform(-5, 5);
        const double ground = middle.height_at(x) + 6;
        const double half = stones.uniform(5, 9), tall = i == 2 || i == 3 ? 52 : stones.uniform(22, 46);
        const double lean = i == 2 || i == 3 ? 0 : stones.uniform(-6, 6);
        QPolygonF slab({{x - half, ground},
                        {x - half * 0.8 + lean, ground - tall + stones.uniform(0, 6)},
                        {x + half * 0.7 + lean, ground - tall - stones.uniform(0, 5)},
                        {x + half, ground}});
        ring.addPolygon(slab);
        ring.closeSubpath();
        if (i == 2) lintel_left = x - half;
        if (i == 3) ring.addRect(lintel_left - 3, ground - 60, x + half + 3 - lintel_left + 3, 9);
    }
    ring.setFillRule(Qt::WindingFill);
    painter.fillPath(ring, silhouette);
    haze(painter, w, h * 0.8, h * 0.95, palette::alpha(QColor(0x8a, 0x4a, 0x7a), 0.3), true);

    painter.fillPath(near.area(h + 10), QColor(0x14, 0x0a, 0x1c));
    // Heather tufts along the near crest.
    Rng tufts(128);
    painter.setPen(QPen(QColor(0x14, 0x0a, 0x1c), 1.4));
    for (double x = 0; x < w; x += tufts.uniform(2, 6)) {
        const double ground = near.height_at(x) + 2;
        const double lean = tufts.uniform(-0.4, 0.4);
        const double tall = tufts.uniform(5, 16);
        painter.drawLine(QPointF(x, ground), QPointF(x + lean * tall, ground - tall));
    }

    QPainterPath tree;
    Rng twigs(129);
    const QPointF root(w * 0.16, near.height_at(w * 0.16) + 8);
    limb(tree, root, std::numbers::pi / 2 + 0.08, 120, 22, 6, twigs);
    tree.setFillRule(Qt::WindingFill);
    painter.fillPath(tree, QColor(0x0c, 0x05, 0x12));

    const QColor crow(0x12, 0x08, 0x18);
    const struct {
        double x, y, span, flap;
    } flock[] = {{0.46, 0.3, 26, 0.3}, {0.5, 0.26, 20, 0.9}, {0.53, 0.33, 16, 0.1}, {0.42, 0.24, 14, 0.6}};
    for (const auto& b : flock) painter.fillPath(bird({w * b.x, h * b.y}, b.span, b.flap), crow);

    vignette(painter, size, 0.55);
    painter.end();
    grain(image, 2, 17);
    return image;
}

}  // namespace korva::assetgen
