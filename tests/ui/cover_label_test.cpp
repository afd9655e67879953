// Cover fit: pictures fill their label without distortion, cut evenly about the centre.

#include <gtest/gtest.h>

#include <QPainter>
#include <QTemporaryDir>

#include "ui/platform/cover_label.h"
#include "ui/qt_app.h"

using korva::ui::platform::CoverLabel;
using korva::ui::platform::cropped;

namespace {

// A picture whose left half is red and right half blue, so cuts show where they fall.
QImage halves(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    QPainter(&image).fillRect(width / 2, 0, width - width / 2, height, Qt::blue);
    return image;
}

}  // namespace

TEST(Cropped, CoversTheSizeAndCutsAboutTheCentre) {
    korva::test::qt_app();
    const QImage source = halves(200, 100);
    for (const QSize& size : {QSize(0, 5), QSize(5, -1)}) EXPECT_EQ(cropped(source, size), source);
    EXPECT_TRUE(cropped(QImage(), QSize(5, 5)).isNull());

    const QImage square = cropped(source, QSize(50, 50));  // scaled to 100 × 50, 25 cut each side
    EXPECT_EQ(square.size(), QSize(50, 50));
    EXPECT_EQ(square.pixelColor(10, 25), QColor(Qt::red));
    EXPECT_EQ(square.pixelColor(40, 25), QColor(Qt::blue));
    EXPECT_EQ(cropped(source, QSize(400, 100)).size(), QSize(400, 100));
}

TEST(CoverLabel, ZoomIsClampedAndEnlargesAboutTheCentre) {
    korva::test::qt_app();
    QTemporaryDir dir;
    const QString path = dir.filePath("cover.png");
    ASSERT_TRUE(halves(200, 100).save(path));

    CoverLabel empty;
    EXPECT_FALSE(empty.has_image());
    CoverLabel label(path);
    label.resize(100, 50);
    label.show();
    ASSERT_TRUE(label.has_image());
    EXPECT_EQ(label.pixmap().size(), QSize(100, 50));

    for (const auto& [asked, kept] : {std::pair{0.5, 1.0}, {2.0, 1.04}, {1.02, 1.02}}) {
        label.set_zoom(asked);
        EXPECT_DOUBLE_EQ(label.zoom(), kept);
        EXPECT_EQ(label.pixmap().size(), QSize(100, 50)) << asked;
    }
    label.set_path(dir.filePath("missing.png"));
    EXPECT_FALSE(label.has_image());
    EXPECT_TRUE(label.pixmap().isNull());
}
