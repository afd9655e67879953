// The main window's backdrop: deep navy with a cold light from the upper left, faint contour
// lines like a survey map, and a low range of hills along the foot. Everything stays within a
// few shades of the base so text on top keeps its contrast.

#include <QLinearGradient>
#include <cmath>
#include <numbers>

#include "palette.h"
#include "pictures.h"
#include "scenery.h"

namespace korva::assetgen {

namespace {

// Closed loops around `centre`, each a circle whose radius wanders with the angle. Every loop
// shares the same large wander (so neighbours run parallel and never cross, like elevation
// lines) plus a small one of its own, kept under half a step.
void contours(QPainter& painter, QPointF centre, double first, double step, int count, std::uint64_t seed,
              const QColor& color) {
    painter.setBrush(Qt::NoBrush);
    for (int level = 0; level < count; ++level) {
        const double radius = first + step * level;
        QPainterPath loop;
        for (int i = 0; i <= 720; ++i) {
            const double a = 2 * std::numbers::pi * i / 720;
            // Noise sampled around a circle so the loop closes without a seam.
            const double shared = fbm(3 + std::cos(a) * 1.4, seed, 3) + fbm(3 + std::sin(a) * 1.4, seed + 5, 3);
            const double own = fbm(7 + std::cos(a) * 2.5 + level * 0.35, seed + 9, 2);
            const double r = radius + step * 2.2 * shared + step * 0.4 * own;
            const QPointF p = centre + QPointF(std::cos(a), std::sin(a) * 0.72) * r;
            if (i == 0) {
                loop.moveTo(p);
            } else {
                loop.lineTo(p);
            }
        }
        QColor c = color;
        // Every fifth line is an index line, a touch stronger, as on a real survey sheet.
        c.setAlphaF(c.alphaF() * (level % 5 == 4 ? 1.8f : 1.0f));
        painter.setPen(QPen(c, level % 5 == 4 ? 1.4 : 1.0));
        painter.drawPath(loop);
    }
}

}  // namespace

QImage render_background(QSize size) {
    const double w = size.width(), h = size.height();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    QLinearGradient base(QPointF(0, 0), QPointF(w * 0.6, h));
    base.setColorAt(0, QColor(0x0e, 0x1e, 0x31));
    base.setColorAt(0.5, palette::NAVY);
    base.setColorAt(1, palette::NAVY_DEEP);
    painter.fillRect(QRectF(0, 0, w, h), base);

    glow(painter, {w * 0.16, h * 0.05}, w * 0.55, palette::alpha(palette::ACCENT, 0.11));
    glow(painter, {w * 0.92, h * 1.02}, w * 0.4, palette::alpha(palette::AMBER, 0.035));
    stars(painter, QRectF(0, 0, w, h * 0.5), 90, 303, palette::alpha(palette::ACCENT_PALE, 0.35));

    contours(painter, {w * 0.8, h * 0.7}, 110, 30, 34, 41, palette::alpha(palette::ACCENT_PALE, 0.03));

    const Ridge far{w, h * 0.9, 170, 380, 51, 0.6, 4};
    const Ridge near{w, h * 0.98, 90, 520, 52, 0.2, 4};
    painter.setPen(Qt::NoPen);
    painter.fillPath(far.area(h + 10), QColor(0x0d, 0x1d, 0x30, 200));
    painter.strokePath(far.area(h + 10), QPen(palette::alpha(palette::ACCENT, 0.10), 1.2));
    haze(painter, w, h * 0.78, h, palette::alpha(palette::NAVY_DEEP, 0.55));
    painter.fillPath(near.area(h + 10), QColor(0x07, 0x12, 0x1f, 235));

    vignette(painter, size, 0.45);
    painter.end();
    grain(image, 2, 9);
    return image;
}

}  // namespace korva::assetgen
