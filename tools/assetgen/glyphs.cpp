#include <QFile>
#include <QPainter>
#include <QSvgRenderer>
#include <stdexcept>

#include "pictures.h"

namespace korva::assetgen {

QImage render_glyph(const QString& name, QSize size) {
    const QString path = QStringLiteral(":/svg/%1.svg").arg(name);
    // QSvgRenderer only warns about a missing or broken file; the build has to fail instead.
    if (!QFile::exists(path)) throw std::runtime_error("missing SVG source " + path.toStdString());
    QSvgRenderer renderer(path);
    if (!renderer.isValid()) throw std::runtime_error("unreadable SVG source " + path.toStdString());

    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    renderer.render(&painter, QRectF(QPointF(0, 0), size));
    return image;
}

}  // namespace korva::assetgen
