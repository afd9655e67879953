/*
 * Draws an image so it covers its label. The image is scaled, keeping its aspect ratio, until both
 * sides are filled, then cut about its centre. refresh redoes this whenever the image, the zoom or
 * the label size changes. It first covers the label size times the zoom, then cuts the label's own
 * size from that result, which makes the zoom an enlargement about the centre.
 */
#include "ui/platform/cover_label.h"

#include <QPixmap>

#include <algorithm>
#include <cmath>

#include "ui/core/image_file.h"

namespace korva::ui::platform {

namespace {

constexpr double MAX_ZOOM = 1.04;

// Rounds half to even, as the target size rule asks, and never below one pixel.
int scaled_side(int side, double zoom) {
    // For example, 101 × 1.04 = 105.04 gives 105, and a zero-width label still gives 1, so cropped
    // never receives a zero side from refresh.
    return std::max(1, static_cast<int>(std::nearbyint(side * zoom)));
}

}  // namespace

QImage cropped(const QImage& source, const QSize& size) {
    if (source.isNull() || size.width() <= 0 || size.height() <= 0) return source;
    const QImage scaled = source.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    // Integer halving puts an odd overflow's extra pixel on the right or bottom: a 205-wide scale
    // for 200 gives x = 2, cutting 2 on the left and 3 on the right.
    const int x = (scaled.width() - size.width()) / 2;
    const int y = (scaled.height() - size.height()) / 2;
    return scaled.copy(x, y, size.width(), size.height());
}

CoverLabel::CoverLabel(const QString& path, QWidget* parent) : QLabel(parent) {
    setMinimumSize(1, 1);
    setAlignment(Qt::AlignCenter);
    set_path(path);
}

void CoverLabel::set_path(const QString& path) {
    set_image(path.isEmpty() ? QImage() : read_image_file(path));
}

void CoverLabel::set_image(const QImage& image) {
    image_ = image;
    refresh();
}

void CoverLabel::set_zoom(double zoom) {
    // Out-of-range values are clamped: 2.0 becomes 1.04 and 0.5 becomes 1.0.
    zoom_ = std::clamp(zoom, 1.0, MAX_ZOOM);
    refresh();
}

void CoverLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    refresh();
}

void CoverLabel::refresh() {
    if (image_.isNull()) {
        clear();
        return;
    }
    const QSize target(scaled_side(width(), zoom_), scaled_side(height(), zoom_));
    const QImage cover = cropped(image_, target);
    // The label's own size cut from the enlarged cover, about its centre.
    const int x = (cover.width() - width()) / 2;
    const int y = (cover.height() - height()) / 2;
    setPixmap(QPixmap::fromImage(cover.copy(x, y, width(), height())));
}

}  // namespace korva::ui::platform
