// korva-assetgen OUTPUT_DIR [FILE...]
// Paints the launcher's packaged pictures into OUTPUT_DIR (all of them, or only the named
// files). Exits non-zero if any picture fails to render or to save, so the build stops.

#include <QDir>
#include <QSaveFile>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <exception>

#include "pictures.h"

using korva::assetgen::Picture;

namespace {

// True when no pixel lets anything show through.
bool opaque(const QImage& image) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(line[x]) != 255) return false;
    }
    return true;
}

// Written through QSaveFile so a failed picture leaves no half-written file behind for the
// build to mistake for an up-to-date output.
QString write_picture(const Picture& picture, const QDir& directory) {
    QImage image = picture.render(picture.size);
    if (image.isNull()) return QStringLiteral("nothing was painted");
    // Opaque pictures (the world covers, the backgrounds) are stored without an alpha channel: a
    // quarter less to decode at start-up, and no premultiplying before they are drawn.
    if (opaque(image)) image = image.convertToFormat(QImage::Format_RGB32);
    if (image.size() != picture.size) {
        return QStringLiteral("painted %1x%2, expected %3x%4")
            .arg(image.width())
            .arg(image.height())
            .arg(picture.size.width())
            .arg(picture.size.height());
    }
    QSaveFile file(directory.filePath(picture.file));
    if (!file.open(QIODevice::WriteOnly)) return file.errorString();
    if (!image.save(&file, "PNG")) {
        file.cancelWriting();
        return QStringLiteral("PNG encoding failed");
    }
    if (!file.commit()) return file.errorString();
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: korva-assetgen OUTPUT_DIR [FILE...]\n");
        return 2;
    }
    const QDir directory(QString::fromLocal8Bit(argv[1]));
    if (!directory.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "korva-assetgen: cannot create %s\n", argv[1]);
        return 1;
    }
    QStringList wanted;
    for (int i = 2; i < argc; ++i) wanted << QString::fromLocal8Bit(argv[i]);

    const auto pictures = korva::assetgen::all_pictures();
    int failures = 0;
    for (const QString& name : wanted) {
        const bool known =
            std::any_of(pictures.begin(), pictures.end(), [&](const Picture& p) { return p.file == name; });
        if (!known) {
            std::fprintf(stderr, "korva-assetgen: no picture named %s\n", qPrintable(name));
            ++failures;
        }
    }
    for (const Picture& picture : pictures) {
        if (!wanted.isEmpty() && !wanted.contains(picture.file)) continue;
        QString error;
        try {
            error = write_picture(picture, directory);
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        if (!error.isEmpty()) {
            std::fprintf(stderr, "korva-assetgen: %s: %s\n", qPrintable(picture.file), qPrintable(error));
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
