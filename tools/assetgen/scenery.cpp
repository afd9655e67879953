/*
 * Deterministic drawing helpers for the landscape pictures. A seeded Rng feeds value noise, fbm
 * sums that noise over octaves, and Ridge turns fbm into a skyline path. Painter helpers draw
 * gradients, glows, haze, stars and a vignette. The image passes blur and grain rewrite 32-bit
 * premultiplied pixels in place. cloud_streaks paints into its own layer, then composites that
 * layer through draw_soft, which blurs a copy first.
 */
#include "scenery.h"

#include <QLinearGradient>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <vector>

namespace korva::assetgen {

std::uint64_t Rng::next() {
    // The state moves by a fixed odd constant on each call, and the shifts and multiplies then mix
    // it, so a seed always replays the same sequence.
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

double Rng::uniform() {
    // The top 53 bits are scaled by 2^-53, so the largest result is (2^53-1)/2^53, which is below
    // 1.
    return static_cast<double>(next() >> 11) * 0x1.0p-53;
}

double Rng::uniform(double low, double high) {
    return low + (high - low) * uniform();
}

namespace {

// A value in [-1, 1] fixed for each lattice point and seed.
double lattice(std::int64_t i, std::uint64_t seed) {
    // Each lattice point seeds a fresh Rng and takes only its first draw, so a point's value does
    // not depend on which other points were visited first.
    Rng rng(seed * 0x2545f4914f6cdd1dULL + static_cast<std::uint64_t>(i));
    return rng.uniform() * 2.0 - 1.0;
}

double smooth_noise(double x, std::uint64_t seed) {
    const double cell = std::floor(x);
    const double t = x - cell;
    // This quintic fade has zero slope at t=0 and t=1, so neighbouring cells join without kinks;
    // for example, t=0.5 gives 0.125*(0.5*(3-15)+10) = 0.5.
    const double s = t * t * t * (t * (t * 6 - 15) + 10);
    const auto i = static_cast<std::int64_t>(cell);
    return lattice(i, seed) + (lattice(i + 1, seed) - lattice(i, seed)) * s;
}

}  // namespace

double fbm(double x, std::uint64_t seed, int octaves, double persistence) {
    double sum = 0, weight = 1, norm = 0, frequency = 1;
    for (int octave = 0; octave < octaves; ++octave) {
        // Each octave gets its own seed offset, and the 2.03 step keeps the lattice points of
        // successive octaves from lining up.
        sum += weight * smooth_noise(x * frequency, seed + static_cast<std::uint64_t>(octave) * 7919);
        norm += weight;
        weight *= persistence;
        frequency *= 2.03;
    }
    // Dividing by the summed weights keeps the result inside [-1, 1]; with 5 octaves and
    // persistence 0.5 the weights sum to 1.9375.
    return sum / norm;
}

double Ridge::height_at(double x) const {
    const double n = fbm(x / wavelength, seed, octaves);
    const double rolling = (n + 1) / 2;
    // creased peaks where n crosses zero, and squaring it below narrows those crests; rolling maps
    // n onto [0, 1].
    const double creased = 1 - std::abs(n);
    // A slow swell over several wavelengths groups the peaks into massifs and saddles, so
    // a range does not read as an even row of teeth.
    const double swell = 0.35 + 0.65 * (fbm(x / (wavelength * 3.3), seed + 977, 2) + 1) / 2;
    // The height is subtracted because y grows downwards; with n=0, sharpness 1 and a full swell,
    // the height is base - amplitude.
    return base - amplitude * swell * ((1 - sharpness) * rolling + sharpness * creased * creased);
}

QPainterPath Ridge::area(double floor) const {
    QPainterPath path;
    path.moveTo(-2, floor);
    // Sampling every 2 px from -2 to width+4 makes the outline overshoot both edges, so no gap
    // shows at the borders.
    for (double x = -2; x <= width + 4; x += 2) path.lineTo(x, height_at(x));
    path.lineTo(width + 4, floor);
    path.closeSubpath();
    return path;
}

QImage layer(QSize size) {
    // blur and grain read the pixels as premultiplied QRgb, so layers must keep this format.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

void vertical_gradient(QPainter& painter, const QRectF& rect, Stops stops) {
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    for (const auto& [at, color] : stops) gradient.setColorAt(at, color);
    painter.fillRect(rect, gradient);
}

void glow(QPainter& painter, QPointF centre, double radius, const QColor& color, double core) {
    QRadialGradient gradient(centre, radius);
    QColor clear = color;
    clear.setAlpha(0);
    gradient.setColorAt(0, color);
    if (core > 0) gradient.setColorAt(core, color);
    // A second stop shapes the fall-off like real light: bright middle, long faint skirt.
    QColor skirt = color;
    skirt.setAlphaF(color.alphaF() * 0.28f);
    // The skirt stop sits 35% of the way from the core to the rim; core 0.55 puts it at 0.7075,
    // and core 0 puts it at 0.35.
    gradient.setColorAt(std::max(core, 0.0) + (1 - std::max(core, 0.0)) * 0.35, skirt);
    gradient.setColorAt(1, clear);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(centre, radius, radius);
}

void haze(QPainter& painter, double width, double top, double bottom, const QColor& color, bool fade_out) {
    QColor clear = color;
    clear.setAlpha(0);
    if (fade_out) {
        vertical_gradient(painter, QRectF(0, top, width, bottom - top), {{0, clear}, {0.5, color}, {1, clear}});
        return;
    }
    vertical_gradient(painter, QRectF(0, top, width, bottom - top), {{0, clear}, {1, color}});
    // The fog stays thick all the way down, so no band edge shows through a low saddle.
    painter.fillRect(QRectF(0, bottom, width, painter.device()->height() - bottom), color);
}

void stars(QPainter& painter, const QRectF& area, int count, std::uint64_t seed, const QColor& color) {
    Rng rng(seed);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < count; ++i) {
        const double x = area.left() + rng.uniform() * area.width();
        // Squaring the uniform draw crowds the stars towards the top.
        const double depth = rng.uniform() * rng.uniform();
        const double y = area.top() + depth * area.height();
        // Brightness falls off with depth, so lower stars are dimmer as well as sparser.
        const double brightness = (1 - depth) * rng.uniform(0.25, 1.0);
        QColor c = color;
        c.setAlphaF(static_cast<float>(color.alphaF() * brightness));
        // About 6% of stars are large; each star uses its draws in a fixed order, so adding a draw
        // changes every later star for the same seed.
        const double r = rng.chance(0.06) ? rng.uniform(1.2, 1.8) : rng.uniform(0.45, 1.0);
        // The halo is five times the star's radius at a quarter of its alpha.
        if (r > 1.2) glow(painter, {x, y}, r * 5, QColor(c.red(), c.green(), c.blue(), c.alpha() / 4));
        painter.setBrush(c);
        painter.drawEllipse(QPointF(x, y), r, r);
    }
}

void vignette(QPainter& painter, QSizeF size, double strength) {
    const QPointF centre(size.width() / 2, size.height() * 0.45);
    // The gradient radius is 0.62 of the diagonal, and it stays clear up to 55% of that, so only
    // the corners darken.
    QRadialGradient gradient(centre, std::hypot(size.width(), size.height()) * 0.62);
    gradient.setColorAt(0, QColor(0, 0, 0, 0));
    gradient.setColorAt(0.55, QColor(0, 0, 0, 0));
    gradient.setColorAt(1, QColor(0, 0, 0, static_cast<int>(255 * strength)));
    painter.fillRect(QRectF(QPointF(0, 0), size), gradient);
}

namespace {

// One box pass along rows (horizontal) or columns, reading `from` and writing `to`.
void box_pass(const QImage& from, QImage& to, int radius, bool horizontal) {
    const int w = from.width(), h = from.height();
    const int lines = horizontal ? h : w, length = horizontal ? w : h;
    const int window = 2 * radius + 1;
    for (int line = 0; line < lines; ++line) {
        // Both lambdas treat a pixel as one QRgb, which requires a 32-bit format.
        auto at = [&](const QImage& img, int i) -> const QRgb& {
            const int x = horizontal ? i : line, y = horizontal ? line : i;
            return reinterpret_cast<const QRgb*>(img.constScanLine(y))[x];
        };
        auto put = [&](int i, QRgb value) {
            const int x = horizontal ? i : line, y = horizontal ? line : i;
            reinterpret_cast<QRgb*>(to.scanLine(y))[x] = value;
        };
        // Per-channel running sums let each output cost one add and one subtract, whatever the
        // radius.
        long sum[4] = {0, 0, 0, 0};
        auto add = [&](int i, int sign) {
            // Indices beyond either end clamp to the edge pixel, so edges do not fade towards
            // black.
            const QRgb p = at(from, std::clamp(i, 0, length - 1));
            sum[0] += sign * qAlpha(p);
            sum[1] += sign * qRed(p);
            sum[2] += sign * qGreen(p);
            sum[3] += sign * qBlue(p);
        };
        // This primes the window for i=0, covering -radius..radius; with radius 2 the window holds
        // 5 samples.
        for (int i = -radius; i <= radius; ++i) add(i, 1);
        for (int i = 0; i < length; ++i) {
            put(i, qRgba(static_cast<int>(sum[1] / window), static_cast<int>(sum[2] / window),
                         static_cast<int>(sum[3] / window), static_cast<int>(sum[0] / window)));
            // Adding i+radius+1 and removing i-radius slides the window to centre on i+1 before
            // the next output.
            add(i + radius + 1, 1);
            add(i - radius, -1);
        }
    }
}

}  // namespace

void blur(QImage& image, int radius) {
    if (radius < 1) return;
    QImage scratch(image.size(), image.format());
    for (int pass = 0; pass < 3; ++pass) {
        box_pass(image, scratch, radius, true);
        // Each round goes horizontally into scratch and then vertically back, so after every round
        // the result is in image again.
        box_pass(scratch, image, radius, false);
    }
}

void grain(QImage& image, int amplitude, std::uint64_t seed) {
    Rng rng(seed);
    const int span = 2 * amplitude + 1;
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int a = qAlpha(row[x]);
            // Transparent pixels are skipped without taking a draw, so the noise pattern also
            // depends on where alpha is zero.
            if (a == 0) continue;
            // d is uniform over [-amplitude, amplitude]; amplitude 2 gives span 5 and d in -2..2.
            const int d = static_cast<int>(rng.next() % static_cast<std::uint64_t>(span)) - amplitude;
            // Premultiplied: a channel may never exceed its alpha.
            row[x] = qRgba(std::clamp(qRed(row[x]) + d, 0, a), std::clamp(qGreen(row[x]) + d, 0, a),
                           std::clamp(qBlue(row[x]) + d, 0, a), a);
        }
    }
}

void draw_soft(QPainter& painter, QImage source, int radius, QPainter::CompositionMode mode) {
    // source is a by-value QImage, and implicit sharing detaches it on write, so the caller's
    // image is not blurred.
    blur(source, radius);
    const auto previous = painter.compositionMode();
    painter.setCompositionMode(mode);
    painter.drawImage(0, 0, source);
    // The caller's composition mode is restored, so later drawing is unaffected.
    painter.setCompositionMode(previous);
}

void cloud_streaks(QPainter& painter, QSize size, const QRectF& area, int count, const QColor& color,
                   std::uint64_t seed) {
    // The streaks go on a separate transparent layer, so the blur softens only them and not the
    // sky beneath.
    QImage clouds = layer(size);
    QPainter p(&clouds);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    Rng rng(seed);
    for (int i = 0; i < count; ++i) {
        const QPointF at(area.left() + rng.uniform() * area.width(), area.top() + rng.uniform() * area.height());
        const double length = rng.uniform(160, 460), thickness = rng.uniform(6, 18);
        // Each streak is a few overlapping lozenges, so its edges are ragged, not elliptical.
        for (int part = 0; part < 4; ++part) {
            const QPointF offset(rng.uniform(-0.3, 0.3) * length, rng.uniform(-0.6, 0.6) * thickness);
            QColor c = color;
            c.setAlphaF(static_cast<float>(color.alphaF() * rng.uniform(0.4, 1.0)));
            p.setBrush(c);
            p.drawEllipse(at + offset, length * rng.uniform(0.3, 0.55), thickness * rng.uniform(0.4, 0.8));
        }
    }
    // Painting on clouds must end before the image is blurred and drawn.
    p.end();
    draw_soft(painter, clouds, 6);
}

QPainterPath bird(QPointF at, double span, double flap) {
    const double half = span / 2;
    // flap 0 to 1 raises the wingtips from 0.25 to 0.6 of half the span; span 20 with flap 1 gives
    // lift 6 above the centre.
    const double lift = half * (0.25 + 0.35 * flap);
    QPainterPath path;
    // The path runs along the upper edge from the left tip through the body to the right tip, then
    // returns along a lower curve.
    path.moveTo(at + QPointF(-half, -lift));
    path.quadTo(at + QPointF(-half * 0.45, -lift * 0.9), at + QPointF(-half * 0.08, half * 0.06));
    path.lineTo(at + QPointF(0, half * 0.16));
    path.lineTo(at + QPointF(half * 0.08, half * 0.06));
    path.quadTo(at + QPointF(half * 0.45, -lift * 0.9), at + QPointF(half, -lift));
    path.quadTo(at + QPointF(half * 0.45, -lift * 0.45), at + QPointF(0, half * 0.3));
    path.quadTo(at + QPointF(-half * 0.45, -lift * 0.45), at + QPointF(-half, -lift));
    path.closeSubpath();
    return path;
}

}  // namespace korva::assetgen
