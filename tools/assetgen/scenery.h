#pragma once
// Building blocks shared by the landscape pictures: a seeded random source, noise, ridgelines,
// light and haze, and a few whole-image passes (blur, grain, vignette).

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdint>
#include <initializer_list>
#include <utility>

namespace korva::assetgen {

// Every picture must come out the same on every build, so randomness is a fixed-seed
// splitmix64 rather than the standard distributions, whose output differs between libraries.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next();
    double uniform();  // [0, 1)
    double uniform(double low, double high);
    bool chance(double probability) { return uniform() < probability; }

private:
    std::uint64_t state_;
};

// Smooth 1-D value noise summed over octaves; roughly in [-1, 1].
double fbm(double x, std::uint64_t seed, int octaves = 5, double persistence = 0.5);

// A ridgeline across [0, width]: baseline `base`, peaks rise up to `amplitude` above it.
// `sharpness` 0 gives rolling hills, 1 gives creased mountain crests.
struct Ridge {
    double width = 1280;
    double base = 500;
    double amplitude = 80;
    double wavelength = 300;
    std::uint64_t seed = 1;
    double sharpness = 0;
    int octaves = 5;

    double height_at(double x) const;
    // The area under the ridgeline down to `floor`.
    QPainterPath area(double floor) const;
};

// A transparent premultiplied image to paint a layer into.
QImage layer(QSize size);

using Stops = std::initializer_list<std::pair<double, QColor>>;

// Fills `rect` with a top-to-bottom gradient.
void vertical_gradient(QPainter& painter, const QRectF& rect, Stops stops);

// A soft round light that fades to nothing at `radius`.
void glow(QPainter& painter, QPointF centre, double radius, const QColor& color, double core = 0.0);

// Haze, clear at `top` and `color` from `bottom` down to the foot of the picture; with
// `fade_out` a band instead, thickest midway and clear again at `bottom`.
void haze(QPainter& painter, double width, double top, double bottom, const QColor& color, bool fade_out = false);

// Pin-point stars, denser and brighter towards the top of `area`.
void stars(QPainter& painter, const QRectF& area, int count, std::uint64_t seed, const QColor& color);

// Darkens the edges so the eye settles in the middle.
void vignette(QPainter& painter, QSizeF size, double strength);

// Three box passes approximate a Gaussian; `image` must be ARGB32_Premultiplied.
void blur(QImage& image, int radius);

// Adds a faint per-pixel jitter so smooth dark gradients do not band once quantised to 8 bits.
void grain(QImage& image, int amplitude, std::uint64_t seed);

// Composites `source` over `painter` with an extra blur pass, for bloom and distant soft shapes.
void draw_soft(QPainter& painter, QImage source, int radius,
               QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver);

// Long soft cloud streaks across `area`, as seen in a calm evening sky.
void cloud_streaks(QPainter& painter, QSize size, const QRectF& area, int count, const QColor& color,
                   std::uint64_t seed);

// A flying bird, wings spread, centred on `at`; `span` is the wing span.
QPainterPath bird(QPointF at, double span, double flap);

}  // namespace korva::assetgen
