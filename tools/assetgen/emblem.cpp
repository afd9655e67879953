// The application icon: a K cut from three feather-like blades on a night-blue tile. The upper
// arm ends in a beak and carries a single amber eye, so the letter doubles as a raven's head.

#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>

#include "palette.h"
#include "pictures.h"
#include "scenery.h"

namespace korva::assetgen {

namespace {

// A blade along `from`→`to`, `from_width` wide at its root and `to_width` at its end; the
// sides bow outwards a little, like the vane of a feather.
QPainterPath blade(QPointF from, QPointF to, double from_width, double to_width, double bow) {
    const QPointF d = to - from;
    const double length = std::hypot(d.x(), d.y());
    const QPointF u = d / length, n(-u.y(), u.x());
    const QPointF a = from + n * from_width / 2, b = from - n * from_width / 2;
    const QPointF c = to - n * to_width / 2, e = to + n * to_width / 2;
    const QPointF mid = (from + to) / 2;
    QPainterPath path;
    path.moveTo(a);
    path.quadTo(mid + n * ((from_width + to_width) / 4 + bow), e);
    if (to_width > 0) path.lineTo(c);
    path.quadTo(mid - n * ((from_width + to_width) / 4 + bow), b);
    path.closeSubpath();
    return path;
}

QPainterPath letter() {
    QPainterPath stem;
    // The stem's ends are cut on a slant that follows the arms.
    stem.moveTo(76, 70);
    stem.lineTo(106, 48);
    stem.lineTo(106, 204);
    stem.lineTo(76, 204);
    stem.closeSubpath();
    const QPainterPath upper = blade({96, 138}, {198, 50}, 50, 0, 6);
    QPainterPath lower = blade({114, 146}, {186, 204}, 30, 26, -2);
    // Square the lower arm off along the bottom line of the stem.
    QPainterPath clip;
    clip.addRect(0, 0, 256, 204);
    lower = lower.intersected(clip);
    return stem.united(upper).united(lower).simplified();
}

}  // namespace

QImage render_emblem(QSize size) {
    QImage image = layer(QSize(256, 256));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    const QRectF tile(14, 12, 228, 228);
    QPainterPath tile_path;
    tile_path.addRoundedRect(tile, 52, 52);

    // Soft shadow so the tile also sits well on a light desktop.
    {
        QImage shadow = layer(image.size());
        QPainter p(&shadow);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(tile_path.translated(0, 4), QColor(0, 0, 0, 150));
        p.end();
        draw_soft(painter, shadow, 3);
    }

    QLinearGradient base(tile.topLeft(), tile.bottomRight());
    base.setColorAt(0, QColor(0x17, 0x36, 0x58));
    base.setColorAt(0.55, palette::NAVY);
    base.setColorAt(1, palette::NAVY_DEEP);
    painter.fillPath(tile_path, base);

    painter.save();
    painter.setClipPath(tile_path);
    glow(painter, {70, 40}, 190, palette::alpha(palette::ACCENT, 0.30));
    glow(painter, {220, 250}, 150, palette::alpha(palette::AMBER, 0.07));

    const QPainterPath mark = letter();
    // A blue halo behind the letter lifts it off the tile.
    {
        QImage halo = layer(image.size());
        QPainter p(&halo);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(mark, palette::alpha(palette::ACCENT, 0.75));
        p.end();
        draw_soft(painter, halo, 7, QPainter::CompositionMode_Screen);
    }
    QLinearGradient face(QPointF(76, 52), QPointF(190, 204));
    face.setColorAt(0, QColor(0xf4, 0xf9, 0xff));
    face.setColorAt(0.6, QColor(0xc6, 0xe2, 0xff));
    face.setColorAt(1, QColor(0x7d, 0xbd, 0xff));
    painter.fillPath(mark, face);

    // The upper arm is the raven's head and beak; its eye is set into it, ringed in navy.
    const QPointF eye(132, 108);
    auto diamond = [&](double r) {
        QPainterPath path;
        path.moveTo(eye + QPointF(0, -r));
        path.lineTo(eye + QPointF(r * 0.8, 0));
        path.lineTo(eye + QPointF(0, r));
        path.lineTo(eye + QPointF(-r * 0.8, 0));
        path.closeSubpath();
        return path;
    };
    painter.fillPath(diamond(11), palette::NAVY_DEEP);
    glow(painter, eye, 16, palette::alpha(palette::AMBER, 0.6));
    painter.fillPath(diamond(6.5), palette::AMBER);
    painter.restore();

    // A thin light rim along the top edge, fading down the sides.
    QLinearGradient rim(tile.topLeft(), tile.bottomLeft());
    rim.setColorAt(0, QColor(255, 255, 255, 70));
    rim.setColorAt(0.5, QColor(255, 255, 255, 10));
    rim.setColorAt(1, QColor(255, 255, 255, 0));
    painter.setPen(QPen(QBrush(rim), 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(tile_path);
    painter.end();
    return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace korva::assetgen
