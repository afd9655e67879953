#pragma once
// Draws the frames of a video as a cover, the way CoverLabel draws a picture. Frames are painted
// by this widget itself rather than shown in a video widget: a video widget is a native child
// window, which other widgets cannot be drawn over and which cannot fade.

#include <QImage>
#include <QWidget>

class QVideoFrame;

namespace korva::ui::platform {

class VideoSurface : public QWidget {
    Q_OBJECT

public:
    explicit VideoSurface(QWidget* parent = nullptr);

    void show_frame(const QVideoFrame& frame);
    // Forgets the last frame; nothing is drawn until the next one.
    void clear();
    bool has_frame() const { return !frame_.isNull(); }
    const QImage& frame() const { return frame_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage frame_;
};

// The part of a `source` sized picture that covers `target` about its centre.
QRectF cover_source_rect(const QSizeF& source, const QSizeF& target);

}  // namespace korva::ui::platform
