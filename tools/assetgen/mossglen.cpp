// MOSSGLEN: morning in a forested glen. Ranks of firs fade into a green haze, sun shafts fall
// through the gap in the canopy onto a stream, and mossy boulders and old trunks frame it.

#include <QLinearGradient>
#include <cmath>
#include <numbers>

#include "palette.h"
#include "pictures.h"
#include "scenery.h"

namespace korva::assetgen {

namespace {

// A fir: tiers of drooping boughs narrowing to the tip.
QPainterPath fir(QPointF foot, double height, double width, Rng& rng) {
    QPainterPath path;
    // The tier count grows with height and truncates: a 110-pixel fir gets 5 + 2 = 7 tiers, a
    // 190-pixel one 5 + 4 = 9.
    const int tiers = 5 + static_cast<int>(height / 40);
    // The trunk stub is 16% of the width across and rises to 8% of the height, where the lowest
    // bough starts.
    path.moveTo(foot + QPointF(-width * 0.08, 0));
    path.lineTo(foot + QPointF(-width * 0.08, -height * 0.08));
    // Up the left side, tier by tier, then down the right.
    for (int i = 0; i < tiers; ++i) {
        // t runs from 0 up to (tiers - 1) / tiers and never reaches 1, so even the top tier keeps
        // some width. The point at -height then closes the tip.
        const double t = static_cast<double>(i) / tiers;
        const double y = -height * (0.08 + 0.92 * t);
        // Each tier reaches out to `half`, then tucks in to 45% of it about 70% of a tier higher,
        // which gives the drooping bough. The right-hand loop draws its own factors, so the two
        // sides differ. Each fir takes 2 × tiers draws from the shared rng, so changing the tier
        // count reshuffles every later tree.
        const double half = width / 2 * (1 - t) * rng.uniform(0.85, 1.1);
        path.lineTo(foot + QPointF(-half, y));
        path.lineTo(foot + QPointF(-half * 0.45, y - height / tiers * 0.7));
    }
    path.lineTo(foot + QPointF(0, -height));
    // The right side walks the tiers in reverse, tuck point before tip, so the points form one
    // continuous outline back down to the trunk.
    for (int i = tiers - 1; i >= 0; --i) {
        const double t = static_cast<double>(i) / tiers;
        const double y = -height * (0.08 + 0.92 * t);
        const double half = width / 2 * (1 - t) * rng.uniform(0.85, 1.1);
        path.lineTo(foot + QPointF(half * 0.45, y - height / tiers * 0.7));
        path.lineTo(foot + QPointF(half, y));
    }
    path.lineTo(foot + QPointF(width * 0.08, -height * 0.08));
    path.lineTo(foot + QPointF(width * 0.08, 0));
    path.closeSubpath();
    return path;
}

// A band of forest standing on `ground`: firs of varying height, packed shoulder to shoulder,
// thinning out where `clearing` says so (a gap the sun can reach through).
void forest(QPainter& painter, const Ridge& ground, double tree_height, const QColor& color, std::uint64_t seed,
            double clearing_x = -1, double clearing_width = 0) {
    Rng rng(seed);
    // Trees are added onto the ridge's own area, so ground and trees fill as one shape in one
    // colour.
    QPainterPath trees = ground.area(ground.base + 400);
    // The step scales with tree height. For height 70 it is 8.4 to 21 pixels, so smaller, farther
    // trees pack closer. Starting at -20 and running to width + 20 keeps both edges covered.
    for (double x = -20; x < ground.width + 20; x += tree_height * rng.uniform(0.12, 0.3)) {
        // gap is the distance from the clearing centre in clearing widths. With no clearing it is
        // 2, so nothing is skipped or shrunk. Example: width 160 and x 80 pixels off centre gives
        // gap 0.5, a 70% chance to skip and a height factor of 0.75. At the centre, gap 0 always
        // skips.
        const double gap = clearing_width > 0 ? std::abs(x - clearing_x) / clearing_width : 2;
        if (gap < 1 && rng.chance(1 - gap * 0.6)) continue;
        const double height = tree_height * rng.uniform(0.6, 1.15) * (gap < 1 ? 0.5 + 0.5 * gap : 1);
        trees.addPath(fir({x, ground.height_at(x) + 4}, height, height * rng.uniform(0.32, 0.42), rng));
    }
    // WindingFill keeps overlapping firs and ground solid. The default odd-even rule would punch
    // holes wherever two shapes overlap.
    trees.setFillRule(Qt::WindingFill);
    painter.fillPath(trees, color);
}

// Shafts of light fanning down from `source`.
void sun_shafts(QPainter& painter, QSize size, QPointF source, const QColor& color, std::uint64_t seed) {
    // The beams are painted on their own layer and composited in Screen mode, which can only
    // lighten what lies below.
    QImage light = layer(size);
    QPainter p(&light);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    Rng rng(seed);
    for (int i = 0; i < 9; ++i) {
        // Angles are in radians with y pointing down. The range 1.05 to 2.1 lies within about 30
        // degrees of straight down (1.57).
        const double angle = rng.uniform(1.05, 2.1);  // mostly downwards
        const double spread = rng.uniform(0.02, 0.07);
        // A reach of 1.2 × height carries every beam past the bottom edge, from wherever the
        // source sits.
        const double reach = size.height() * 1.2;
        // Each beam is a thin triangle with its apex at the source. For a 720-pixel-high picture
        // the reach is 864, so a spread of 0.02 to 0.07 gives a far end about 35 to 120 pixels
        // wide.
        QPolygonF beam({source, source + QPointF(std::cos(angle - spread), std::sin(angle - spread)) * reach,
                        source + QPointF(std::cos(angle + spread), std::sin(angle + spread)) * reach});
        QLinearGradient fade(source, source + QPointF(std::cos(angle), std::sin(angle)) * reach);
        // The beam starts at 50% to 100% of the colour's own alpha and fades to nothing at full
        // reach.
        fade.setColorAt(0, palette::alpha(color, color.alphaF() * rng.uniform(0.5, 1.0)));
        fade.setColorAt(1, palette::alpha(color, 0));
        p.setBrush(fade);
        p.drawPolygon(beam);
    }
    p.end();
    draw_soft(painter, light, 6, QPainter::CompositionMode_Screen);
}

// The stream winds from the gap in the trees down to the foot of the picture.
QPainterPath stream(double width, double height) {
    QPainterPath path;
    // The path goes down the left bank, across below the bottom edge (h + 10, so no gap shows),
    // and back up the right bank to the source at (0.575w, 0.735h). At the bottom the stream spans
    // 0.3w to 0.62w.
    path.moveTo(width * 0.575, height * 0.735);
    path.cubicTo(width * 0.53, height * 0.76, width * 0.62, height * 0.8, width * 0.52, height * 0.86);
    path.cubicTo(width * 0.42, height * 0.92, width * 0.36, height * 0.96, width * 0.3, height + 10);
    path.lineTo(width * 0.62, height + 10);
    path.cubicTo(width * 0.62, height * 0.95, width * 0.66, height * 0.9, width * 0.63, height * 0.84);
    path.cubicTo(width * 0.6, height * 0.79, width * 0.565, height * 0.765, width * 0.575, height * 0.735);
    path.closeSubpath();
    return path;
}

// A boulder: a squashed, lumpy dome with moss glowing along its top.
void boulder(QPainter& painter, QPointF foot, double width, double height, std::uint64_t seed) {
    QPainterPath rock;
    rock.moveTo(foot + QPointF(-width / 2, 0));
    // The loop takes 25 points around the upper half-ellipse, from angle pi on the left to 0 on
    // the right. The fbm lump scales each point's offset from the foot, pushing the outline in or
    // out.
    for (int i = 0; i <= 24; ++i) {
        const double a = std::numbers::pi * (1 - i / 24.0);
        const double lump = 1 + 0.12 * fbm(i * 0.35, seed, 2);
        rock.lineTo(foot + QPointF(std::cos(a) * width / 2, -std::sin(a) * height) * lump);
    }
    rock.closeSubpath();
    // The dark glow is drawn first, so the rock covers its upper half and it reads as a contact
    // shadow.
    glow(painter, foot, width * 0.6, QColor(0, 0, 0, 90));
    painter.fillPath(rock, QColor(0x0b, 0x1c, 0x17));
    // save/restore keeps the rock clip from reaching later drawing. The moss is opaque at the
    // crest and clear below 35% of the height.
    painter.save();
    painter.setClipPath(rock);
    QLinearGradient moss(foot - QPointF(0, height), foot - QPointF(0, height * 0.35));
    moss.setColorAt(0, QColor(0x8d, 0xd0, 0x6a, 230));
    moss.setColorAt(0.35, QColor(0x3c, 0x7c, 0x3e, 200));
    moss.setColorAt(1, QColor(0x16, 0x34, 0x22, 0));
    painter.fillRect(rock.boundingRect(), moss);
    painter.restore();
}

// A fern: fronds arching out from one crown, each lined with leaflets that shorten to its tip.
void fern(QPainter& painter, QPointF crown, double size, const QColor& color, std::uint64_t seed) {
    Rng rng(seed);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    // Seven fronds fan out from 0.12π to 0.88π with ±0.1 radian jitter. The control point sits
    // 0.75 × length up, above any tip (at most 0.8 × length up), so each frond arches and then
    // droops.
    for (int frond = 0; frond < 7; ++frond) {
        const double angle = std::numbers::pi * (0.12 + 0.76 * frond / 6.0) + rng.uniform(-0.1, 0.1);
        const double length = size * rng.uniform(0.7, 1.0);
        const QPointF tip = crown + QPointF(-std::cos(angle) * length, -std::sin(angle) * length * 0.8);
        const QPointF bend = crown + QPointF(-std::cos(angle) * length * 0.5, -length * 0.75);
        QPainterPath rib;
        rib.moveTo(crown);
        rib.quadTo(bend, tip);
        // Thirteen leaflet pairs shrink linearly towards the tip. For size 190 the first is 30.4 ×
        // 13/14 ≈ 28 pixels long and the last about 2.
        for (int i = 1; i < 14; ++i) {
            const double t = i / 14.0;
            const QPointF at = rib.pointAtPercent(t);
            const double leaf = size * 0.16 * (1 - t);
            // angleAtPercent gives degrees counter-clockwise with y up, so the value is converted
            // to radians and the sine negated for screen y.
            const double slope = rib.angleAtPercent(t) * std::numbers::pi / 180;
            for (double side : {-1.0, 1.0}) {
                const QPointF out(std::cos(slope + side * 1.2) * leaf, -std::sin(slope + side * 1.2) * leaf);
                QPainterPath blade;
                blade.moveTo(at);
                // `across` is perpendicular to the leaflet at 35% of its length. The two quad
                // curves bulge to opposite sides and return to `at`, giving a leaf shape.
                const QPointF across(-out.y() * 0.35, out.x() * 0.35);
                blade.quadTo(at + out * 0.5 + across, at + out);
                blade.quadTo(at + out * 0.5 - across, at);
                painter.drawPath(blade);
            }
        }
        // The rib is stroked after its leaflets so it lies on top of their bases.
        painter.strokePath(rib, QPen(color, 1.5));
    }
}

}  // namespace

QImage render_mossglen(QSize size) {
    const double w = size.width(), h = size.height();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    vertical_gradient(painter, QRectF(0, 0, w, h),
                      {{0, QColor(0x06, 0x13, 0x0f)},
                       {0.3, QColor(0x12, 0x34, 0x28)},
                       {0.55, QColor(0x4b, 0x86, 0x5c)},
                       {0.68, QColor(0xb9, 0xdc, 0x9c)},
                       {1, QColor(0x2c, 0x52, 0x3a)}});
    // The sun's x (0.58w) also centres the clearings of the two nearer forests and decides which
    // side of each trunk is lit.
    const QPointF sun(w * 0.58, h * 0.5);
    glow(painter, sun, 520, palette::alpha(QColor(0xe6, 0xf5, 0xb8), 0.5));
    glow(painter, sun, 60, palette::alpha(QColor(0xfb, 0xff, 0xe6), 0.9), 0.4);

    const QColor mist(0xa8, 0xd4, 0x9a);
    // Three forest bands go back to front: each is taller, darker and lower in the picture, with
    // haze between them. Only the nearer two open a clearing at the sun, 160 and then 260 pixels
    // wide.
    forest(painter, Ridge{w, h * 0.6, 50, 260, 91, 0.2, 3}, 70, QColor(0x5c, 0x94, 0x6a), 92);
    haze(painter, w, h * 0.42, h * 0.64, palette::alpha(mist, 0.5));
    forest(painter, Ridge{w, h * 0.66, 60, 300, 93, 0.2, 3}, 110, QColor(0x2c, 0x5e, 0x44), 94, w * 0.58, 160);
    haze(painter, w, h * 0.5, h * 0.72, palette::alpha(mist, 0.35));
    forest(painter, Ridge{w, h * 0.74, 50, 340, 95, 0.1, 3}, 190, QColor(0x12, 0x30, 0x24), 96, w * 0.58, 260);

    sun_shafts(painter, size, sun + QPointF(0, -40), QColor(0xf2, 0xff, 0xc8, 70), 97);

    // The forest floor, the stream through it, and the light the water throws back.
    const Ridge floor{w, h * 0.78, 30, 400, 98, 0, 3};
    painter.fillPath(floor.area(h + 10), QColor(0x0c, 0x22, 0x19));
    // Light spilling out of the gap onto the near edge of the clearing.
    painter.save();
    // The glow is clipped to the floor so the light lands on the ground and not on the trees
    // behind.
    painter.setClipPath(floor.area(h + 10));
    glow(painter, {sun.x(), h * 0.76}, 420, QColor(0x6c, 0xa8, 0x6a, 110));
    painter.restore();
    const QPainterPath water = stream(w, h);
    // The gradient runs in picture coordinates from 0.66h, so the water near the gap (0.735h)
    // already starts part way to the mid green.
    QLinearGradient shine(QPointF(0, h * 0.66), QPointF(0, h));
    shine.setColorAt(0, QColor(0xe8, 0xf6, 0xc8));
    shine.setColorAt(0.3, QColor(0x7c, 0xb8, 0x94));
    shine.setColorAt(1, QColor(0x1a, 0x44, 0x3c));
    painter.fillPath(water, shine);
    // Ripples: short bright dashes across the current.
    painter.save();
    painter.setClipPath(water);
    Rng ripples(103);
    for (int i = 0; i < 160; ++i) {
        const double y = h * ripples.uniform(0.74, 1.0);
        // Ripples lengthen towards the viewer: 6 pixels at 0.74h and 36 at the bottom edge. The x
        // range 0.28w to 0.66w covers the widest part of the stream, and the clip trims the rest.
        const double length = 6 + 30 * (y - h * 0.74) / (h * 0.26);
        painter.fillRect(QRectF(w * ripples.uniform(0.28, 0.66), y, length, 1.3), QColor(0xf0, 0xff, 0xd8, 60));
    }
    painter.restore();

    // The boulders are drawn after the water so they sit over the stream.
    boulder(painter, {w * 0.36, h * 0.9}, 170, 70, 99);
    boulder(painter, {w * 0.72, h * 0.94}, 220, 90, 100);
    boulder(painter, {w * 0.47, h * 0.8}, 70, 26, 101);

    // Two old trunks frame the glen, moss on their sunward sides.
    for (const auto& [x, girth] : {std::pair{w * 0.07, 70.0}, std::pair{w * 0.93, 90.0}, std::pair{w * 0.2, 34.0}}) {
        QPainterPath trunk;
        // Each trunk runs from below the bottom edge to above the top and flares 18 pixels at the
        // base.
        trunk.moveTo(x - girth / 2 - 18, h + 10);
        trunk.quadTo(x - girth / 2, h * 0.8, x - girth / 2 + 4, -10);
        trunk.lineTo(x + girth / 2 - 4, -10);
        trunk.quadTo(x + girth / 2, h * 0.8, x + girth / 2 + 18, h + 10);
        trunk.closeSubpath();
        painter.fillPath(trunk, QColor(0x05, 0x10, 0x0c));
        // The two trunks left of the sun get +1, so their moss starts at the right edge. The one
        // at 0.93w gets -1. The moss fades towards the trunk's centre line.
        const double lit_side = x < sun.x() ? 1 : -1;
        QLinearGradient moss(QPointF(x + lit_side * girth / 2, 0), QPointF(x, 0));
        moss.setColorAt(0, QColor(0x6f, 0xb0, 0x5a, 170));
        moss.setColorAt(0.4, QColor(0x2a, 0x5a, 0x34, 60));
        moss.setColorAt(1, QColor(0x2a, 0x5a, 0x34, 0));
        painter.save();
        painter.setClipPath(trunk);
        painter.fillRect(QRectF(x - girth, 0, girth * 2, h + 10), moss);
        painter.restore();
    }

    const QColor frond(0x1c, 0x44, 0x2a);
    // The large ferns have their crowns at or below the bottom edge, so only the fronds show. The
    // last one is small and paler, in the middle ground by the stream.
    fern(painter, {w * 0.13, h + 6}, 190, frond, 104);
    fern(painter, {w * 0.27, h + 10}, 130, frond, 105);
    fern(painter, {w * 0.84, h + 8}, 170, frond, 106);
    fern(painter, {w * 0.455, h * 0.845}, 70, QColor(0x2a, 0x5c, 0x38), 107);

    // Spores drifting in the shafts of light.
    Rng motes(102);
    for (int i = 0; i < 110; ++i) {
        const QPointF at(motes.uniform(w * 0.25, w * 0.85), motes.uniform(h * 0.3, h * 0.9));
        glow(painter, at, motes.uniform(2, 5), palette::alpha(QColor(0xe8, 0xff, 0xb0), motes.uniform(0.3, 0.8)));
    }

    vignette(painter, size, 0.6);
    // The painter is ended before grain works on the image's pixels directly.
    painter.end();
    grain(image, 2, 15);
    return image;
}

}  // namespace korva::assetgen
