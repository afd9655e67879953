#pragma once
// Every picture the launcher ships, and the code that paints each one.

#include <QImage>
#include <QSize>
#include <QString>
#include <functional>
#include <vector>

namespace korva::assetgen {

struct Picture {
    QString file;
    QSize size;
    std::function<QImage(QSize)> render;
};

// The full set, in the order they are written.
std::vector<Picture> all_pictures();

QImage render_emblem(QSize size);
// A line glyph from the embedded SVG sources (":/svg/<name>.svg"), light on transparent.
QImage render_glyph(const QString& name, QSize size);

QImage render_background(QSize size);
QImage render_hero(QSize size);
QImage render_rivetholm(QSize size);
QImage render_stonemer(QSize size);
QImage render_mossglen(QSize size);
QImage render_duskmoore(QSize size);
QImage render_cinderax(QSize size);

}  // namespace korva::assetgen
