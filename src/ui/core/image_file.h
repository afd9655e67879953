#pragma once
// Reads a picture file. A PNG goes straight to Qt's own PNG reader: left to guess, Qt would load
// every image-format plugin it has to ask each whether it reads PNG, which costs more at start-up
// than the window's own pictures. Any other file, and a ".png" that is something else, is read
// the usual way, guessing the format from its contents.

#include <QImage>
#include <QString>

namespace korva::ui {

// The picture at `path`; a null image when it cannot be read.
QImage read_image_file(const QString& path);

}  // namespace korva::ui
