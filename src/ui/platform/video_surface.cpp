/*
 * Keeps the last video frame as an image and paints the centred part of it that has the widget's
 * aspect ratio, cropping the rest. show_frame ignores invalid or unconvertible frames, so the
 * previous frame stays on screen.
 */
#include "ui/platform/video_surface.h"

#include <QPainter>
#include <QVideoFrame>

namespace korva::ui::platform {

QRectF cover_source_rect(const QSizeF& source, const QSizeF& target) {
    if (source.isEmpty() || target.isEmpty()) return QRectF(QPointF(0, 0), source);
    // The target's shape is scaled to fit inside the source: a 1920×1080 frame on an 800×800
    // widget gives a 1080×1080 part starting at x 420.
    const QSizeF part = target.scaled(source, Qt::KeepAspectRatio);
    return QRectF(QPointF((source.width() - part.width()) / 2, (source.height() - part.height()) / 2), part);
}

VideoSurface::VideoSurface(QWidget* parent) : QWidget(parent) {
    // Until the first frame the widget draws nothing, so whatever lies below it stays visible.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void VideoSurface::show_frame(const QVideoFrame& frame) {
    if (!frame.isValid()) return;
    QImage image = frame.toImage();
    if (image.isNull()) return;
    frame_ = std::move(image);
    update();
}

void VideoSurface::clear() {
    frame_ = QImage();
    update();
}

void VideoSurface::paintEvent(QPaintEvent*) {
    if (frame_.isNull()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(rect()), frame_, cover_source_rect(frame_.size(), size()));
}

}  // namespace korva::ui::platform
