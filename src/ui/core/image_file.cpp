/*
 * Reads a ".png" file with the PNG reader alone, and falls back to format detection when that
 * fails or the extension differs.
 */
#include "ui/core/image_file.h"

#include <QImageReader>

namespace korva::ui {

QImage read_image_file(const QString& path) {
    if (path.endsWith(".png", Qt::CaseInsensitive)) {
        QImageReader png(path, "png");
        png.setAutoDetectImageFormat(false);
        QImage image = png.read();
        if (!image.isNull()) return image;
    }
    QImageReader any(path);
    return any.read();
}

}  // namespace korva::ui
