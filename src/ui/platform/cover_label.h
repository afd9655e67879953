#pragma once
// A picture that fills its label the way a cover does: scaled to cover the whole area, keeping
// its proportions, with the overflow cut evenly from both sides.

#include <QImage>
#include <QLabel>
#include <QSize>
#include <QString>

namespace korva::ui::platform {

// `source` scaled to cover `size` and cut to exactly that size about its centre. A null source
// or a size with a side of zero or less gives the source unchanged.
QImage cropped(const QImage& source, const QSize& size);

class CoverLabel : public QLabel {
    Q_OBJECT

public:
    explicit CoverLabel(const QString& path = {}, QWidget* parent = nullptr);

    // Loads the picture at `path` (none for an empty path or an unreadable file).
    void set_path(const QString& path);
    // Shows a picture decoded elsewhere (a null image shows nothing).
    void set_image(const QImage& image);
    // Enlarges the picture about its centre, clamped to 1.0 .. 1.04; the label keeps its size.
    void set_zoom(double zoom);
    double zoom() const { return zoom_; }
    bool has_image() const { return !image_.isNull(); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();

    QImage image_;
    double zoom_ = 1.0;
};

}  // namespace korva::ui::platform
