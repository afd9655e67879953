// CINDERAX: a forge-works built against a live volcano. Lava threads down the cone under a
// column of lit ash, the works' towers glow with their own heat, the basalt in front is cracked
// with fire, and embers drift over everything.

#include <QLinearGradient>
#include <cmath>

#include "palette.h"
#include "pictures.h"
#include "scenery.h"

namespace korva::assetgen {

namespace {

// LAVA colours the flows, fissures and vents and, with alpha, their glow; LAVA_CORE is the hot
// thin line drawn over it.
const QColor LAVA{0xff, 0x6a, 0x1c};
const QColor LAVA_CORE{0xff, 0xd8, 0x7a};
// BASALT is both the last sky stop and the front ridge's fill, so the foreground meets the bottom
// of the sky without a seam.
const QColor BASALT{0x12, 0x07, 0x08};

// The cone: concave flanks rising to a notched crater rim.
QPainterPath volcano(QPointF summit, double half_base, double ground) {
    QPainterPath path;
    // The outline starts at the left foot and bows up the left flank with a cubic. It zigzags
    // across the rim from 60 px left to 62 px right of the summit, then bows down to the right
    // foot; closing it runs the base along `ground`.
    path.moveTo(summit.x() - half_base, ground);
    path.cubicTo(summit.x() - half_base * 0.45, ground - 20, summit.x() - half_base * 0.18, summit.y() + 90,
                 summit.x() - 60, summit.y() + 6);
    path.lineTo(summit.x() - 34, summit.y());
    path.lineTo(summit.x() - 14, summit.y() + 14);
    path.lineTo(summit.x() + 12, summit.y() + 10);
    path.lineTo(summit.x() + 40, summit.y() + 2);
    path.lineTo(summit.x() + 62, summit.y() + 8);
    path.cubicTo(summit.x() + half_base * 0.2, summit.y() + 100, summit.x() + half_base * 0.5, ground - 16,
                 summit.x() + half_base, ground);
    path.closeSubpath();
    return path;
}

// A lava channel wandering down from `from` towards `to`.
QPainterPath lava_flow(QPointF from, QPointF to, std::uint64_t seed) {
    QPainterPath path;
    path.moveTo(from);
    // Fifty steps of 0.02; the bound 1.0001 keeps the step near t = 1 from being lost to
    // accumulated rounding.
    for (double t = 0.02; t <= 1.0001; t += 0.02) {
        const QPointF along = from + (to - from) * t;
        // The sideways offset is noise scaled by 80·√t, so the channel leaves the vent nearly
        // straight and wanders more lower down; at t = 0.25 the scale is already 40.
        path.lineTo(along + QPointF(80 * std::sqrt(t) * fbm(t * 2.5, seed, 3, 0.35), 0));
    }
    return path;
}

// The ash column: dark billows lit red from beneath by the crater.
void ash_column(QPainter& painter, QSize size, QPointF vent, std::uint64_t seed) {
    QImage ash = layer(size);
    QPainter p(&ash);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    Rng rng(seed);
    for (int i = 0; i < 160; ++i) {
        // The square root of a uniform value puts more billows near t = 1, the top of the column,
        // than near the vent.
        const double t = std::sqrt(rng.uniform());
        // The column leans with the wind and widens as it climbs.
        const QPointF at = vent + QPointF(t * t * 260 + rng.uniform(-1, 1) * (20 + 110 * t), -t * vent.y() * 1.05);
        // Radius grows from 22 at the vent to as much as 22 + 70·1.2 = 106 at t = 1.
        const double r = 22 + 70 * t * rng.uniform(0.6, 1.2);
        QRadialGradient billow(at + QPointF(0, r * 0.5), r * 1.3);
        // The gradient centre sits half a radius below the billow, and its colour fades from
        // crater red to dull brown once t reaches 0.625, so each billow is lit from underneath.
        billow.setColorAt(0, palette::mix(QColor(0xc0, 0x44, 0x18), QColor(0x3a, 0x1c, 0x1c), std::min(1.0, t * 1.6)));
        billow.setColorAt(1, QColor(0x1c, 0x0c, 0x0e));
        p.setBrush(billow);
        // Opacity falls from 0.8 at the vent to 0.4 at the top.
        p.setOpacity(0.8 * (1 - t * 0.5));
        p.drawEllipse(at, r, r * 0.85);
    }
    p.end();
    // The billows are built on their own layer and handed to draw_soft as a whole, rather than
    // painted straight onto the picture.
    draw_soft(painter, ash, 4);
}

// The forge-works: towers banded with glowing vents, a domed furnace, stacks and a pipe bridge
// running towards the cone.
void works(QPainter& painter, QPainter& glow_painter, double ground, double width) {
    const QColor steel(0x0c, 0x05, 0x07);
    // Each vent band is painted solid on the picture. A copy grown by 4 px on every side goes at
    // high alpha on the glow layer, so the band gives off light once that layer is composited.
    auto vent = [&](QRectF band) {
        painter.fillRect(band, palette::mix(LAVA, LAVA_CORE, 0.2));
        glow_painter.fillRect(band.adjusted(-4, -4, 4, 4), palette::alpha(LAVA, 0.9));
    };

    struct Tower {
        double x, w, h;
        int bands;
    };
    // Towers stand at 72%, 80% and 90% of the width, each with its own height and number of
    // glowing bands.
    for (const Tower& t :
         {Tower{width * 0.72, 64, 300, 4}, Tower{width * 0.8, 46, 220, 3}, Tower{width * 0.9, 80, 360, 5}}) {
        QPainterPath body;
        body.addRect(t.x, ground - t.h, t.w, t.h);
        body.addRect(t.x - 6, ground - t.h - 8, t.w + 12, 10);
        body.addRect(t.x + t.w * 0.3, ground - t.h - 40, t.w * 0.4, 34);
        // With QPainterPath's default odd-even fill, the overlapping body, cap and lantern rects
        // would leave holes where they overlap; simplified() merges them into one outline first.
        painter.fillPath(body.simplified(), steel);
        // Bands are spread between 30 px below the top and 30 px above the ground: a 300 px tower
        // with 4 bands gets one every 60 px.
        for (int b = 0; b < t.bands; ++b)
            vent(QRectF(t.x + 5, ground - t.h + 30 + b * (t.h - 60) / t.bands, t.w - 10, 4));
        // A warning light on each top.
        const QPointF beacon(t.x + t.w / 2, ground - t.h - 44);
        // The beacon's 6 px halo goes on the glow layer, and its 2.2 px core on the picture.
        glow_painter.setPen(Qt::NoPen);
        glow_painter.setBrush(QColor(0xff, 0x30, 0x20));
        glow_painter.drawEllipse(beacon, 6, 6);
        painter.setBrush(QColor(0xff, 0x90, 0x80));
        painter.drawEllipse(beacon, 2.2, 2.2);
    }
    // The furnace dome, its doors open.
    const QRectF dome(width * 0.6, ground - 120, 190, 240);
    QPainterPath furnace;
    furnace.addEllipse(dome);
    QPainterPath cut;
    // The dome's ellipse is centred on the ground line, so cutting away everything from `ground`
    // down leaves only its upper half.
    cut.addRect(dome.left() - 1, ground, dome.width() + 2, 200);
    furnace = furnace.subtracted(cut);
    painter.fillPath(furnace, steel);
    vent(QRectF(dome.center().x() - 20, ground - 40, 40, 40));
    vent(QRectF(dome.left() + 30, ground - 80, dome.width() - 60, 3));
    // Stacks.
    for (double x : {width * 0.86, width * 0.975}) {
        // Stacks rise 420 px from the ground, with a vent strip across each top.
        painter.fillRect(QRectF(x, ground - 420, 16, 420), steel);
        vent(QRectF(x, ground - 420, 16, 3));
    }
    // A pipe bridge reaching to the foot of the cone to tap its heat.
    painter.setPen(QPen(steel, 9, Qt::SolidLine, Qt::FlatCap));
    // The bridge climbs from 40% of the width, 96 px above ground, to 72%, 150 px above, which is
    // the left edge of the first tower.
    painter.drawLine(QPointF(width * 0.4, ground - 96), QPointF(width * 0.72, ground - 150));
    painter.setPen(QPen(steel, 3));
    // 0.125 adds exactly in binary, so t reaches 1 and nine supports stand from one end of the
    // span to the other.
    for (double t = 0; t <= 1.0; t += 0.125) {
        const QPointF top = QPointF(width * 0.4, ground - 96) +
                            (QPointF(width * 0.72, ground - 150) - QPointF(width * 0.4, ground - 96)) * t;
        painter.drawLine(top, QPointF(top.x(), ground));
    }
    glow_painter.setPen(QPen(palette::alpha(LAVA, 0.5), 3));
    glow_painter.drawLine(QPointF(width * 0.4, ground - 96), QPointF(width * 0.72, ground - 150));
}

// Glowing fissures across the basalt: branching cracks, brightest where they are widest.
void fissures(QPainter& painter, QPainter& light, const QRectF& area, std::uint64_t seed) {
    Rng rng(seed);
    for (int i = 0; i < 9; ++i) {
        // Start points fall anywhere across the width but only in the lower 80% of the area's
        // height.
        QPointF at(area.left() + rng.uniform() * area.width(), area.top() + rng.uniform(0.2, 1.0) * area.height());
        // Each crack sets off within ±0.4 rad of rightwards or, half the time, of leftwards.
        double heading = rng.uniform(-0.4, 0.4) + (rng.chance(0.5) ? 0 : 3.14159);
        QPainterPath crack;
        crack.moveTo(at);
        for (int step = 0; step < 14; ++step) {
            heading += rng.uniform(-0.5, 0.5);
            // Vertical movement is squashed to 30%, so the 14 steps of 10 to 26 px keep each crack
            // flat along the ground strip.
            at += QPointF(std::cos(heading), std::sin(heading) * 0.3) * rng.uniform(10, 26);
            crack.lineTo(at);
        }
        // The 7 px glow goes on the light layer first, then a 2.2 px lava stroke and a 0.8 px core
        // on the picture, narrowest last so the core stays on top.
        light.strokePath(crack, QPen(palette::alpha(LAVA, 0.8), 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.strokePath(crack, QPen(LAVA, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.strokePath(crack, QPen(LAVA_CORE, 0.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }
}

}  // namespace

QImage render_cinderax(QSize size) {
    const double w = size.width(), h = size.height();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Everything that glows is also painted here, blurred and added on top at the end.
    QImage light = layer(size);
    QPainter light_painter(&light);
    light_painter.setRenderHint(QPainter::Antialiasing);

    vertical_gradient(painter, QRectF(0, 0, w, h),
                      {{0, QColor(0x09, 0x04, 0x06)},
                       {0.35, QColor(0x1e, 0x08, 0x09)},
                       {0.6, QColor(0x4c, 0x12, 0x0a)},
                       {0.74, QColor(0x9a, 0x30, 0x12)},
                       {1, BASALT}});
    stars(painter, QRectF(0, 0, w, h * 0.3), 60, 131, QColor(0xff, 0xd8, 0xc8, 120));

    // The cone, ash, crater and flows are all placed relative to this summit.
    const QPointF summit(w * 0.36, h * 0.3);
    glow(painter, summit, 420, palette::alpha(QColor(0xff, 0x50, 0x18), 0.35));
    // The vent sits 6 px below the summit, inside the notched rim. The column climbs 1.05·vent.y
    // pixels at t = 1, just past the top edge.
    ash_column(painter, size, summit + QPointF(0, 6), 132);

    const Ridge range{w, h * 0.74, 120, 200, 133, 0.8, 4};
    painter.fillPath(range.area(h + 10), QColor(0x2c, 0x0c, 0x0c));
    haze(painter, w, h * 0.6, h * 0.78, palette::alpha(QColor(0xc0, 0x40, 0x18), 0.35));

    const double ground = h * 0.82;
    // Half base 560, so the cone is 1120 px wide at a base 10 px below `ground`.
    const QPainterPath cone = volcano(summit, 560, ground + 10);
    QLinearGradient flank(summit, QPointF(summit.x(), ground));
    flank.setColorAt(0, QColor(0x3a, 0x12, 0x0e));
    flank.setColorAt(1, QColor(0x1a, 0x08, 0x0a));
    painter.fillPath(cone, flank);
    // Old flows have left ribs down the flanks.
    painter.save();
    painter.setClipPath(cone);
    for (int i = 0; i < 14; ++i) {
        // spread runs from −1 at i = 0 to +1 at i = 13, fanning the ribs evenly. Seeds 150 + i
        // keep any two from wandering alike.
        const double spread = (i - 6.5) / 6.5;
        const QPainterPath rib =
            lava_flow(summit + QPointF(spread * 40, 14), QPointF(summit.x() + spread * 520, ground), 150 + i);
        painter.strokePath(rib, QPen(QColor(0x4a, 0x18, 0x12, 110), 2));
    }
    painter.restore();
    // The crater's molten lip.
    QPainterPath crater;
    crater.addEllipse(summit + QPointF(0, 8), 70, 22);
    // Only the part of the crater ellipse inside the cone is lit, so the glow follows the rim's
    // notches instead of showing a whole oval above them.
    light_painter.fillPath(cone.intersected(crater), palette::alpha(LAVA, 0.9));

    struct Flow {
        double dx, to_x, to_y;
        std::uint64_t seed;
    };
    // Each flow starts dx px beside the vent and ends to_x px left or right of the summit, the
    // fraction to_y of the way down to `ground`.
    for (const Flow& f :
         {Flow{-18, -230, 0.92, 134}, Flow{10, 120, 1.0, 135}, Flow{30, 330, 0.86, 136}, Flow{-40, -420, 0.98, 137}}) {
        const QPainterPath flow =
            lava_flow(summit + QPointF(f.dx, 12),
                      QPointF(summit.x() + f.to_x, summit.y() + (ground - summit.y()) * f.to_y), f.seed);
        // Both painters are clipped to the cone for each flow, so neither stroke nor glow runs off
        // the flanks; the restores undo the clip before the next flow.
        painter.save();
        painter.setClipPath(cone);
        light_painter.save();
        light_painter.setClipPath(cone);
        light_painter.strokePath(flow, QPen(palette::alpha(LAVA, 0.9), 12, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.strokePath(flow, QPen(LAVA, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.strokePath(flow, QPen(LAVA_CORE, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        light_painter.restore();
        painter.restore();
    }

    // The haze covers the cone before the works are drawn, so the volcano falls back while the
    // works stay sharp in front of it.
    haze(painter, w, h * 0.7, h * 0.9, palette::alpha(QColor(0x6a, 0x1a, 0x10), 0.45));
    works(painter, light_painter, ground, w);

    // The front ridge covers the feet of the works and the cone, and the fissures are then cut
    // into its strip from 90% of the height down.
    const Ridge front{w, h * 0.9, 40, 360, 138, 0.3, 4};
    painter.fillPath(front.area(h + 10), BASALT);
    fissures(painter, light_painter, QRectF(0, h * 0.9, w, h * 0.1), 139);

    // Embers rising on the heat, most of them near the ground.
    Rng embers(140);
    light_painter.setPen(Qt::NoPen);
    for (int i = 0; i < 260; ++i) {
        // The product of two uniform values leans towards 0, so most embers sit near the bottom
        // edge and few rise high; each is lifted a further 0 to 40 px.
        const double depth = embers.uniform() * embers.uniform();
        const QPointF at(embers.uniform() * w, h * (1 - depth) - embers.uniform(0, 40));
        const double r = embers.uniform(0.7, 2.2);
        light_painter.setBrush(palette::alpha(LAVA, embers.uniform(0.4, 1.0)));
        // Each ember's glow is 2.5 times the radius of its core.
        light_painter.drawEllipse(at, r * 2.5, r * 2.5);
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette::alpha(LAVA_CORE, embers.uniform(0.5, 1.0)));
        painter.drawEllipse(at, r, r);
    }
    // The light painter is ended before draw_soft reads the layer. Plus composition adds the light
    // to the picture, brightening it rather than covering it.
    light_painter.end();
    draw_soft(painter, light, 6, QPainter::CompositionMode_Plus);

    vignette(painter, size, 0.55);
    painter.end();
    // grain works on the finished image, so the painter is ended first.
    grain(image, 2, 19);
    return image;
}

}  // namespace korva::assetgen
