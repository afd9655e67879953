// The network's own picture, shown for a world without art: a clear northern night over
// layered blue ridges, an aurora in the launcher's accent, an amber moon and a lit watchtower.

#include <QLinearGradient>
#include <cmath>

#include "palette.h"
#include "pictures.h"
#include "scenery.h"

namespace korva::assetgen {

namespace {

// Curtains of light: many thin vertical strokes, bright at the hem and fading upwards.
void aurora(QPainter& painter, QSize size) {
    QImage light = layer(size);
    QPainter p(&light);
    const double w = size.width(), h = size.height();
    struct Curtain {
        double hem, drop, reach;
        QColor color;
        std::uint64_t seed;
    };
    const Curtain curtains[] = {
        {0.50, 90, 300, QColor(0x4a, 0xa8, 0xff), 21},
        {0.56, 70, 200, QColor(0x56, 0xe0, 0xc8), 22},
    };
    for (const Curtain& c : curtains) {
        for (double x = 0; x < w; x += 1.5) {
            const double hem = h * c.hem + c.drop * fbm(x / 380, c.seed, 3) + 12 * fbm(x / 70, c.seed + 1, 2);
            // The curtain thins out and brightens in slow folds along its length, and fine
            // vertical rays run through it.
            const double fold = std::pow((fbm(x / 160, c.seed + 2, 3) + 1) / 2, 2.0);
            const double ray = 0.55 + 0.45 * fbm(x / 5, c.seed + 3, 2);
            const double top = hem - c.reach * (0.4 + 0.8 * fold) * (0.8 + 0.3 * ray);
            const double strength = (0.16 + 0.65 * fold) * ray;
            // The hem fades in softly: a hard lower edge reads as a dark hill below it.
            QLinearGradient g(QPointF(x, hem + 40), QPointF(x, top));
            g.setColorAt(0, palette::alpha(c.color, 0));
            g.setColorAt(0.16, palette::alpha(c.color, strength));
            g.setColorAt(0.3, palette::alpha(c.color, strength * 0.45));
            g.setColorAt(1, palette::alpha(c.color, 0));
            p.fillRect(QRectF(x, top, 1.6, hem + 40 - top), g);
        }
    }
    p.end();
    draw_soft(painter, light, 2, QPainter::CompositionMode_Screen);
}

void moon(QPainter& painter, QPointF at, double r) {
    glow(painter, at, r * 9, palette::alpha(palette::AMBER, 0.16));
    glow(painter, at, r * 2.6, palette::alpha(QColor(0xff, 0xe0, 0xb0), 0.35));
    QRadialGradient face(at - QPointF(r * 0.3, r * 0.3), r * 1.3);
    face.setColorAt(0, QColor(0xff, 0xf4, 0xde));
    face.setColorAt(1, QColor(0xf0, 0xc4, 0x86));
    painter.setPen(Qt::NoPen);
    painter.setBrush(face);
    painter.drawEllipse(at, r, r);
    // A few soft maria keep the disc from looking like a lamp.
    painter.setBrush(QColor(0xc8, 0x96, 0x5a, 60));
    painter.drawEllipse(at + QPointF(-r * 0.25, -r * 0.1), r * 0.32, r * 0.26);
    painter.drawEllipse(at + QPointF(r * 0.3, r * 0.25), r * 0.22, r * 0.18);
    painter.drawEllipse(at + QPointF(-r * 0.05, r * 0.45), r * 0.15, r * 0.12);
}

void watchtower(QPainter& painter, QPointF foot, const QColor& body) {
    QPainterPath tower;
    tower.moveTo(foot + QPointF(-9, 0));
    tower.lineTo(foot + QPointF(-6, -46));
    tower.lineTo(foot + QPointF(-10, -48));
    tower.lineTo(foot + QPointF(0, -66));
    tower.lineTo(foot + QPointF(10, -48));
    tower.lineTo(foot + QPointF(6, -46));
    tower.lineTo(foot + QPointF(9, 0));
    tower.closeSubpath();
    painter.fillPath(tower, body);
    const QPointF lamp = foot + QPointF(0, -40);
    glow(painter, lamp, 70, palette::alpha(palette::AMBER, 0.35));
    painter.fillRect(QRectF(lamp - QPointF(2.5, 3.5), QSizeF(5, 7)), QColor(0xff, 0xd9, 0x90));
}

}  // namespace

QImage render_hero(QSize size) {
    const double w = size.width(), h = size.height();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    vertical_gradient(painter, QRectF(0, 0, w, h),
                      {{0, QColor(0x03, 0x09, 0x12)},
                       {0.45, QColor(0x0a, 0x1c, 0x31)},
                       {0.68, QColor(0x17, 0x3a, 0x5d)},
                       {0.8, QColor(0x22, 0x4d, 0x74)},
                       {1, palette::NAVY}});
    stars(painter, QRectF(0, 0, w, h * 0.62), 320, 101, QColor(0xe4, 0xef, 0xff, 235));
    aurora(painter, size);
    moon(painter, {w * 0.76, h * 0.2}, 34);

    const Ridge far{w, h * 0.66, 230, 300, 11, 0.85, 4};
    const Ridge middle{w, h * 0.76, 170, 240, 12, 0.7, 4};
    const Ridge near{w, h * 0.85, 100, 320, 13, 0.45, 4};
    const Ridge front{w, h * 0.96, 70, 420, 14, 0.15, 4};

    painter.fillPath(far.area(h + 10), QColor(0x1f, 0x41, 0x64));
    // Moonlight catches the far crests.
    painter.strokePath(far.area(h + 10), QPen(palette::alpha(QColor(0xff, 0xdc, 0xa8), 0.22), 1.2));
    haze(painter, w, h * 0.5, h * 0.74, palette::alpha(QColor(0x3a, 0x6e, 0x9c), 0.45));
    painter.fillPath(middle.area(h + 10), QColor(0x14, 0x2e, 0x4a));
    haze(painter, w, h * 0.62, h * 0.8, palette::alpha(QColor(0x2c, 0x5a, 0x84), 0.5));
    painter.fillPath(near.area(h + 10), QColor(0x0c, 0x1e, 0x33));

    // The watchtower stands on the highest crest of the near range, left of centre.
    double best_x = w * 0.2;
    for (double x = w * 0.18; x < w * 0.42; x += 2) {
        if (near.height_at(x) < near.height_at(best_x)) best_x = x;
    }
    watchtower(painter, {best_x, near.height_at(best_x) + 6}, QColor(0x0c, 0x1e, 0x33));

    haze(painter, w, h * 0.78, h * 0.95, palette::alpha(QColor(0x1d, 0x44, 0x6c), 0.45));
    painter.fillPath(front.area(h + 10), QColor(0x05, 0x0e, 0x18));

    const QColor raven(0x04, 0x0a, 0x12);
    const struct {
        double x, y, span, flap;
    } flock[] = {{0.64, 0.30, 30, 0.2}, {0.69, 0.26, 22, 0.8}, {0.6, 0.24, 18, 0.5}, {0.72, 0.34, 14, 0.1}};
    for (const auto& b : flock) painter.fillPath(bird({w * b.x, h * b.y}, b.span, b.flap), raven);

    vignette(painter, size, 0.55);
    painter.end();
    grain(image, 2, 7);
    return image;
}

}  // namespace korva::assetgen
