/*
 * Draws the media and download icons as vector shapes on a 20-unit grid, scaled to the requested
 * size. drawn_icon sets up the canvas and the scaling for each pixel ratio. Each public function
 * passes it a lambda that draws its shapes in grid units.
 */
#include "ui/platform/media_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>

namespace korva::ui::platform {

namespace {

// The loudspeaker on a 20 × 20 grid: a box and a cone opening to the right.
QPainterPath speaker() {
    QPainterPath path;
    path.moveTo(2, 7.5);
    path.lineTo(6, 7.5);
    path.lineTo(11, 3);
    path.lineTo(11, 17);
    path.lineTo(6, 12.5);
    path.lineTo(2, 12.5);
    path.closeSubpath();
    return path;
}

// An icon drawn on a 20 × 20 grid by `paint`, at one and two device pixels per point.
QIcon drawn_icon(int size, const std::function<void(QPainter&)>& paint) {
    QIcon icon;
    // Each icon gets two pixmaps, so a screen at twice the pixel density gets a sharp one; size 24
    // gives 24 × 24 and 48 × 48 pixels, each drawn at scale 1.2.
    for (qreal ratio : {1.0, 2.0}) {
        QPixmap pixmap(QSize(size, size) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(size / 20.0, size / 20.0);
        paint(painter);
        // The painter must finish before the pixmap is handed to the icon.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace

QIcon download_icon(const QColor& colour, int size) {
    return drawn_icon(size, [colour](QPainter& painter) {
        painter.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawLine(QPointF(10, 2.5), QPointF(10, 12.5));
        painter.drawPolyline(QPolygonF({QPointF(6, 8.5), QPointF(10, 12.5), QPointF(14, 8.5)}));
        painter.drawPolyline(QPolygonF({QPointF(3, 13), QPointF(3, 17), QPointF(17, 17), QPointF(17, 13)}));
    });
}

QIcon sound_icon(bool muted, const QColor& colour, int size) {
    return drawn_icon(size, [muted, colour](QPainter& painter) {
        painter.fillPath(speaker(), colour);
        painter.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap));
        if (muted) {
            painter.drawLine(QPointF(13.5, 7.5), QPointF(18.5, 12.5));
            painter.drawLine(QPointF(18.5, 7.5), QPointF(13.5, 12.5));
        } else {
            // Angles are in sixteenths of a degree: each arc spans 120° centred on the right, and
            // the smaller arc sits nearer the cone.
            painter.drawArc(QRectF(9, 6.5, 6, 7), -60 * 16, 120 * 16);
            painter.drawArc(QRectF(8, 3.5, 10, 13), -60 * 16, 120 * 16);
        }
    });
}

}  // namespace korva::ui::platform
