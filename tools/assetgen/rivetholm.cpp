// RIVETHOLM: an iron town at the blue hour. Factory sheds and chimneys fade into a steel haze,
// a water tower and a gantry crane stand in the middle distance, and a riveted truss bridge
// crosses the foreground with its lamps lit.

#include <cmath>
#include <vector>

#include "palette.h"
#include "pictures.h"
#include "scenery.h"

namespace korva::assetgen {

namespace {

// One lamp colour is shared by the house windows, their reflections in the canal and the bridge
// lamps.
const QColor WINDOW{0xff, 0xc4, 0x6e};

// A girder from a to b, with a row of rivet heads along its middle.
void girder(QPainter& painter, QPointF a, QPointF b, double width, const QColor& iron, const QColor& rivet,
            double pitch = 13) {
    // FlatCap ends the stroke exactly at a and b, instead of half the width beyond them.
    painter.setPen(QPen(iron, width, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(a, b);
    const QPointF d = b - a;
    const double length = std::hypot(d.x(), d.y());
    painter.setPen(Qt::NoPen);
    painter.setBrush(rivet);
    // Rivets start half a pitch from a. For length 100 and pitch 13 they land at 6.5, 19.5 … 97.5,
    // eight in all. A zero-length girder gets none, and the loop never divides.
    for (double t = pitch / 2; t < length; t += pitch) painter.drawEllipse(a + d * (t / length), 1.3, 1.3);
}

// Smoke drifting to the right from `from`: overlapping puffs that grow and thin out.
void smoke(QPainter& painter, QPointF from, double length, const QColor& color, std::uint64_t seed) {
    Rng rng(seed);
    painter.setPen(Qt::NoPen);
    for (double t = 0; t < 1; t += 0.025) {
        // The plume climbs along a square-root curve, steep at the chimney and flattening out, to
        // 0.35 × length above it. fbm adds a 12-pixel wobble.
        const QPointF at = from + QPointF(length * t, -length * 0.35 * std::sqrt(t) + 12 * fbm(t * 4, seed, 2));
        const double r = 6 + 44 * t * rng.uniform(0.7, 1.2);
        // Opacity falls linearly with t, from the colour's own alpha to nothing at the far end.
        painter.setBrush(palette::alpha(color, color.alphaF() * (1 - t)));
        painter.drawEllipse(at, r, r * 0.8);
    }
}

// The far skyline: sawtooth sheds, blocks and chimneys along `ground`; returns chimney tops.
std::vector<QPointF> skyline(QPainter& painter, double width, double ground, const QColor& color, std::uint64_t seed) {
    Rng rng(seed);
    std::vector<QPointF> chimneys;
    QPainterPath shapes;
    for (double x = -20; x < width + 20;) {
        const double w = rng.uniform(40, 110), h = rng.uniform(40, 120);
        if (rng.chance(0.45)) {
            // A weaving shed: a sawtooth roof of north lights.
            const int teeth = static_cast<int>(w / 16) + 1;
            const double tooth = w / teeth;
            QPainterPath shed;
            shed.moveTo(x, ground);
            shed.lineTo(x, ground - h * 0.6);
            for (int i = 0; i < teeth; ++i) {
                shed.lineTo(x + tooth * i, ground - h * 0.6 - 14);
                shed.lineTo(x + tooth * (i + 1), ground - h * 0.6);
            }
            shed.lineTo(x + w, ground);
            shed.closeSubpath();
            shapes.addPath(shed);
        } else {
            shapes.addRect(x, ground - h, w, h);
        }
        if (rng.chance(0.4)) {
            // A chimney stands 50 to 150 pixels above its building and records its top centre for
            // the smoke.
            const double cx = x + rng.uniform(0.2, 0.8) * w, ch = h + rng.uniform(50, 150), cw = rng.uniform(7, 12);
            QPainterPath stack;
            stack.moveTo(cx - cw / 2, ground);
            stack.lineTo(cx - cw / 2 + 1.5, ground - ch);
            stack.lineTo(cx + cw / 2 - 1.5, ground - ch);
            stack.lineTo(cx + cw / 2, ground);
            stack.closeSubpath();
            shapes.addPath(stack);
            shapes.addRect(cx - cw / 2 - 1, ground - ch + 4, cw + 2, 3);
            chimneys.emplace_back(cx, ground - ch);
        }
        // The advance of width minus 10 to plus 12 lets neighbours overlap or leave narrow gaps.
        x += w + rng.uniform(-10, 12);
    }
    // simplified() merges the overlapping buildings and chimneys into one outline, so the single
    // fill shows no seams or holes.
    painter.fillPath(shapes.simplified(), color);
    return chimneys;
}

void water_tower(QPainter& painter, QPointF foot, const QColor& iron, const QColor& rivet) {
    // The tower has a fixed size in pixels and does not scale with the picture.
    const double tank_w = 120, tank_h = 70, leg_h = 150;
    const QPointF tank_bottom = foot - QPointF(0, leg_h);
    for (double side : {-1.0, -0.35, 0.35, 1.0}) {
        // The four legs splay from ±62 at the foot to ±48 under the tank. A pitch of 100 on a leg
        // about 150 long leaves 2 rivets.
        girder(painter, foot + QPointF(side * 62, 0), tank_bottom + QPointF(side * 48, 0), 6, iron, rivet, 100);
    }
    // Cross bracing between the legs, two storeys.
    painter.setPen(QPen(iron, 2.5));
    for (int storey = 0; storey < 2; ++storey) {
        // Each storey is half the leg height, and its brace half-width narrows by 14 per storey:
        // 62 to 48, then 48 to 34.
        const double y0 = foot.y() - storey * leg_h / 2, y1 = y0 - leg_h / 2;
        const double x0 = 62 - 14 * storey, x1 = 62 - 14 * (storey + 1);
        painter.drawLine(QPointF(foot.x() - x0, y0), QPointF(foot.x() + x1, y1));
        painter.drawLine(QPointF(foot.x() + x0, y0), QPointF(foot.x() - x1, y1));
        painter.drawLine(QPointF(foot.x() - x1, y1), QPointF(foot.x() + x1, y1));
    }
    QPainterPath tank;
    const QRectF body(tank_bottom.x() - tank_w / 2, tank_bottom.y() - tank_h, tank_w, tank_h);
    tank.addRect(body);
    tank.moveTo(body.topLeft());
    // The quad control point sits 46 above the tank, so the dome's crown peaks 23 above it.
    // simplified() then joins dome and body.
    tank.quadTo(QPointF(body.center().x(), body.top() - 46), body.topRight());
    tank.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.fillPath(tank.simplified(), iron);
    painter.fillRect(QRectF(body.center().x() - 2, body.top() - 52, 4, 18), iron);
    // Plate seams and their rivets catch the light from the west.
    painter.setBrush(rivet);
    // Seams sit at a quarter, half and three quarters of the tank height, with rivets every 9
    // pixels just below each seam.
    for (int band = 1; band <= 3; ++band) {
        const double y = body.top() + band * tank_h / 4;
        painter.fillRect(QRectF(body.left(), y - 0.6, tank_w, 1.2), palette::alpha(rivet, 0.5));
        for (double x = body.left() + 5; x < body.right(); x += 9) painter.drawEllipse(QPointF(x, y + 3), 1.4, 1.4);
    }
    painter.fillRect(QRectF(body.left(), body.top(), 3, tank_h), palette::alpha(rivet, 0.6));
}

void gantry_crane(QPainter& painter, QPointF foot, const QColor& iron, const QColor& rivet) {
    const double height = 230, boom_left = -250, boom_right = 150;
    // The legs lean inward, from ±40 at the foot to ±12 at the boom.
    for (double side : {-40.0, 40.0})
        girder(painter, foot + QPointF(side, 0), foot + QPointF(side * 0.3, -height), 7, iron, rivet);
    const double top = foot.y() - height;
    // The boom runs from 250 left to 150 right of the foot. The lower chord is 22 pixels below it.
    girder(painter, QPointF(foot.x() + boom_left, top), QPointF(foot.x() + boom_right, top), 6, iron, rivet);
    girder(painter, QPointF(foot.x() + boom_left + 20, top + 22), QPointF(foot.x() + boom_right - 10, top + 22), 4,
           iron, rivet, 40);
    // Warren truss between the boom's two chords.
    painter.setPen(QPen(iron, 2.2));
    // Each 22-pixel bay is one V, up to the top chord and back down, which makes the zigzag of a
    // Warren truss.
    for (double x = boom_left + 20; x < boom_right - 20; x += 22) {
        painter.drawLine(QPointF(foot.x() + x, top + 22), QPointF(foot.x() + x + 11, top));
        painter.drawLine(QPointF(foot.x() + x + 11, top), QPointF(foot.x() + x + 22, top + 22));
    }
    painter.setPen(QPen(iron, 1.4));
    // The hook hangs 60 pixels in from the boom's left end, on a cable 128 long, with a 40 × 26
    // block.
    const double hook_x = foot.x() + boom_left + 60;
    painter.drawLine(QPointF(hook_x, top + 22), QPointF(hook_x, top + 150));
    painter.fillRect(QRectF(hook_x - 20, top + 150, 40, 26), iron);
}

// Terraced houses with pitched roofs, some windows lit.
void houses(QPainter& painter, double from, double to, double ground, const QColor& wall, std::uint64_t seed) {
    Rng rng(seed);
    QPainterPath roofs;
    std::vector<QRectF> lit;
    for (double x = from; x < to;) {
        const double w = rng.uniform(34, 60), h = rng.uniform(38, 70), pitch = rng.uniform(12, 22);
        QPainterPath house;
        house.moveTo(x, ground);
        house.lineTo(x, ground - h);
        house.lineTo(x + w / 2, ground - h - pitch);
        house.lineTo(x + w, ground - h);
        house.lineTo(x + w, ground);
        house.closeSubpath();
        roofs.addPath(house);
        // Window slots lie on a 16-pixel row by 13-pixel column grid inside each wall, each with a
        // 30% chance to be lit. They are painted after the single merged fill so no wall covers
        // them.
        for (double wy = ground - h + 10; wy < ground - 14; wy += 16) {
            for (double wx = x + 7; wx < x + w - 10; wx += 13) {
                if (rng.chance(0.3)) lit.emplace_back(wx, wy, 5, 7);
            }
        }
        x += w + rng.uniform(0, 6);
    }
    painter.fillPath(roofs.simplified(), wall);
    for (const QRectF& r : lit) {
        glow(painter, r.center(), 14, palette::alpha(WINDOW, 0.22));
        painter.fillRect(r, palette::alpha(WINDOW, 0.85));
    }
}

// The canal under the bridge: dark water with broken reflections of the sky, the sun and the
// lit windows above it.
void canal(QPainter& painter, double width, double surface, double floor, double sun_x, std::uint64_t seed) {
    vertical_gradient(painter, QRectF(0, surface, width, floor - surface),
                      {{0, QColor(0x1d, 0x35, 0x50)}, {0.25, QColor(0x0f, 0x20, 0x33)}, {1, QColor(0x06, 0x0e, 0x18)}});
    Rng rng(seed);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 420; ++i) {
        // depth 0 lies just under the surface line and 1 at the floor. Plain streaks are shorter
        // and fainter the deeper they lie.
        const double depth = rng.uniform();
        const double y = surface + 3 + depth * (floor - surface - 6);
        const double length = rng.uniform(8, 40) * (1 - depth * 0.5);
        double x = rng.uniform(-20, width);
        QColor color = palette::alpha(QColor(0x8f, 0xb4, 0xd6), 0.10 * (1 - depth));
        // 35% of the streaks join the sun's glitter, whose half-width grows from 30 pixels at the
        // surface to 120 at the floor. A fifth of the rest, 13% overall, take the window colour.
        if (rng.chance(0.35)) {
            // The sun's glitter path, narrowing towards the far bank.
            x = sun_x + rng.uniform(-1, 1) * (30 + 90 * depth);
            color = palette::alpha(QColor(0xe8, 0xf2, 0xff), 0.35 * (1 - depth));
        } else if (rng.chance(0.2)) {
            color = palette::alpha(WINDOW, 0.35 * (1 - depth));
        }
        painter.setBrush(color);
        painter.drawRoundedRect(QRectF(x, y, length, 1.6), 0.8, 0.8);
    }
}

// A Pratt truss bridge across the whole picture, its lamps lit.
void bridge(QPainter& painter, double width, double top, double bottom, const QColor& iron, const QColor& rivet) {
    const double bay = 118;
    // The deck slab starts 4 pixels above the bottom chord and is 30 tall.
    painter.fillRect(QRectF(0, bottom - 4, width, 30), iron);
    // Posts start half a bay left of the edge, and the loop runs a bay past the right edge, so
    // diagonals reach off both sides.
    for (double x = -bay / 2; x < width + bay; x += bay) {
        girder(painter, QPointF(x, top), QPointF(x, bottom), 9, iron, rivet);
        // A bay's lean is chosen by its centre (x + bay / 2) against the picture's centre.
        const bool left_half = x + bay / 2 < width / 2;
        // Diagonals lean towards the middle of the span.
        if (left_half) {
            girder(painter, QPointF(x, top), QPointF(x + bay, bottom), 7, iron, rivet, 16);
        } else {
            girder(painter, QPointF(x + bay, top), QPointF(x, bottom), 7, iron, rivet, 16);
        }
    }
    // The chords are drawn after the posts and diagonals so they cover the joints.
    girder(painter, QPointF(-10, top), QPointF(width + 10, top), 14, iron, rivet, 12);
    girder(painter, QPointF(-10, bottom), QPointF(width + 10, bottom), 12, iron, rivet, 12);
    // The top chord's upper edge catches the last of the sky.
    painter.fillRect(QRectF(0, top - 7, width, 1.6), palette::alpha(palette::RIVETHOLM, 0.55));
    // The start works out to x = 0, so lamps stand every second post gap (0, 236, 472 …), each on
    // a 34-pixel post above the top chord.
    for (double x = bay * 0.5 - bay / 2; x < width + bay; x += bay * 2) {
        const QPointF lamp(x, top - 34);
        painter.fillRect(QRectF(x - 1.5, top - 34, 3, 34), iron);
        glow(painter, lamp, 90, palette::alpha(WINDOW, 0.28));
        glow(painter, lamp, 16, palette::alpha(WINDOW, 0.9));
    }
}

}  // namespace

QImage render_rivetholm(QSize size) {
    const double w = size.width(), h = size.height();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    vertical_gradient(painter, QRectF(0, 0, w, h),
                      {{0, QColor(0x08, 0x12, 0x1e)},
                       {0.4, QColor(0x1a, 0x31, 0x4b)},
                       {0.66, QColor(0x4a, 0x72, 0x96)},
                       {0.75, QColor(0x5b, 0x82, 0xa4)},
                       {1, palette::NAVY}});
    // A pale sun low behind the smoke.
    glow(painter, {w * 0.3, h * 0.46}, 420, palette::alpha(QColor(0xd6, 0xe6, 0xf4), 0.30));
    glow(painter, {w * 0.3, h * 0.46}, 34, palette::alpha(QColor(0xf4, 0xf8, 0xff), 0.75), 0.6);

    cloud_streaks(painter, size, QRectF(-100, h * 0.08, w + 100, h * 0.3), 14, QColor(0x7d, 0x9c, 0xbb, 40), 64);
    {
        QImage far = layer(size);
        QPainter p(&far);
        p.setRenderHint(QPainter::Antialiasing);
        // The skyline and its smoke share one layer that is composited in one step.
        const auto chimneys = skyline(p, w, h * 0.7, QColor(0x33, 0x52, 0x72), 61);
        // The seed is incremented before each use, so the first plume uses 71 and every chimney's
        // smoke differs.
        std::uint64_t seed = 70;
        for (const QPointF& top : chimneys) smoke(p, top, 220, QColor(0x9d, 0xb8, 0xd0, 26), ++seed);
        p.end();
        draw_soft(painter, far, 1);
    }
    haze(painter, w, h * 0.5, h * 0.74, palette::alpha(QColor(0x6d, 0x93, 0xb5), 0.35));

    const QColor middle(0x15, 0x29, 0x3f), middle_rivet(0x5e, 0x86, 0xad);
    // The houses go first so the water tower and crane stand in front of them.
    houses(painter, -10, w + 10, h * 0.8, middle, 62);
    water_tower(painter, {w * 0.8, h * 0.78}, middle, middle_rivet);
    gantry_crane(painter, {w * 0.42, h * 0.8}, middle, middle_rivet);
    haze(painter, w, h * 0.7, h * 0.86, palette::alpha(QColor(0x1c, 0x34, 0x52), 0.4));

    // The canal's surface at 0.8h matches the houses' ground line. The dark 5-pixel bank strip
    // drawn next covers the join.
    canal(painter, w, h * 0.8, h, w * 0.3, 63);
    painter.fillRect(QRectF(0, h * 0.8 - 2, w, 5), QColor(0x0c, 0x19, 0x28));
    bridge(painter, w, h * 0.75, h * 0.9, QColor(0x07, 0x10, 0x1a), QColor(0x4d, 0x74, 0x9a));
    // This band is drawn after the bridge and covers the lower part of its deck slab, which runs
    // to 0.9h + 26.
    vertical_gradient(painter, QRectF(0, h * 0.9, w, h * 0.1),
                      {{0, QColor(0x05, 0x0c, 0x14)}, {1, palette::NAVY_DEEP}});

    vignette(painter, size, 0.5);
    // The painter is ended before grain works on the image's pixels directly.
    painter.end();
    grain(image, 2, 11);
    return image;
}

}  // namespace korva::assetgen
