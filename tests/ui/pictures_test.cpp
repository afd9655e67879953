// Reading picture files, and decoding them off the window thread once the window has shown.

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QThread>
#include <QWidget>

#include <memory>
#include <optional>

#include "support/temp_dir.h"
#include "ui/core/image_file.h"
#include "ui/core/picture_loader.h"
#include "ui/qt_app.h"

using korva::ui::PictureLoader;
using korva::ui::read_image_file;

namespace {

// Saves a solid picture in the given format whatever the name's extension says, so a file's name
// and its contents can disagree; the EXPECT records which name failed and lets the test go on.
QString save_picture(const korva::test::TempDir& dir, const char* name, const char* format, QSize size) {
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    const QString path = QString::fromStdString((dir.path() / name).string());
    EXPECT_TRUE(picture.save(path, format)) << name;
    return path;
}

}  // namespace

TEST(ImageFile, ReadsPngDirectlyAndAnythingElseByItsContents) {
    korva::test::qt_app();
    korva::test::TempDir dir;
    const QString png = save_picture(dir, "cover.png", "png", {40, 30});
    // Widths 40 to 43 are all different, so each case's width shows which file was actually
    // decoded.
    const QString upper = save_picture(dir, "COVER.PNG", "png", {41, 30});
    // BMP contents under a .png name are expected to read at width 42, so a wrong extension falls
    // back to reading the contents.
    const QString bmp_named_png = save_picture(dir, "renamed.png", "bmp", {42, 30});
    const QString bmp = save_picture(dir, "cover.bmp", "bmp", {43, 30});
    // broken.png starts like a PNG but the rest is not one, so it must fail to decode rather than
    // be read as some other format.
    const QString garbage = QString::fromStdString((dir.path() / "broken.png").string());
    {
        QFile file(garbage);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("\x89PNG\r\n\x1a\n not really");
    }
    struct Case {
        QString path;
        // A null picture is compared as width 0, which lets one table cover reads that fail and
        // reads that succeed.
        int width;  // 0: cannot be read
    };
    const Case cases[] = {
        {png, 40}, {upper, 41}, {bmp_named_png, 42}, {bmp, 43}, {garbage, 0}, {png + ".missing.png", 0},
    };
    for (const Case& c : cases) {
        QImage picture = read_image_file(c.path);
        EXPECT_EQ(picture.isNull() ? 0 : picture.width(), c.width) << c.path.toStdString();
    }
}

TEST(PictureLoader, DecodesOnlyAfterTheWindowFirstShowsAndHandsOverOnTheWindowThread) {
    korva::test::qt_app();
    korva::test::TempDir dir;
    const QString cover = save_picture(dir, "cover.png", "png", {64, 36});
    QWidget window;
    window.resize(200, 120);
    // Qt parent ownership gives the loader to the window, so it is deleted together with the
    // window.
    auto* loader = new PictureLoader(&window);
    std::optional<QImage> delivered, unreadable;
    Qt::HANDLE delivered_on = nullptr;
    // The thread id is recorded so the test can check that the picture is handed over on the
    // test's own window thread, not on a decoder thread.
    loader->load(cover, [&](const QImage& picture) {
        delivered = picture;
        delivered_on = QThread::currentThreadId();
    });
    loader->load(cover + ".missing.png", [&](const QImage& picture) { unreadable = picture; });

    // Before the window is shown nothing is decoded, even after 300 ms; both requests wait in a
    // queue, so pending() is 2.
    EXPECT_FALSE(korva::test::spin_until([&] { return delivered.has_value(); }, 300));
    EXPECT_FALSE(loader->started());
    EXPECT_EQ(loader->pending(), 2);

    // Showing the window starts decoding; the missing file still gets its callback, with a null
    // image rather than no call at all.
    window.show();
    ASSERT_TRUE(korva::test::spin_until([&] { return delivered && unreadable; }));
    EXPECT_EQ(delivered->size(), QSize(64, 36));
    EXPECT_EQ(delivered_on, QThread::currentThreadId());
    EXPECT_TRUE(unreadable->isNull());
    EXPECT_EQ(loader->pending(), 0);

    // Once the window is up, a new picture is decoded straight away.
    std::optional<QImage> later;
    // Once the loader has started, a new load is decoded straight away, with no need for another
    // show.
    loader->load(cover, [&](const QImage& picture) { later = picture; });
    EXPECT_TRUE(korva::test::spin_until([&] { return later.has_value(); }));
}

TEST(PictureLoader, PicturesOfAClosedWindowAreDropped) {
    korva::test::qt_app();
    korva::test::TempDir dir;
    // A 1600x1000 picture gives the decoders work that can still be running when the window goes
    // away.
    const QString cover = save_picture(dir, "cover.png", "png", {1600, 1000});
    bool delivered = false;
    // Held by every decoder's hand-over: once the window is gone, no decoder holds it any more
    // (none outlives the window to run into the application's teardown).
    auto held = std::make_shared<int>(0);
    {
        QWidget window;
        window.show();
        auto* loader = new PictureLoader(&window);
        // The loader must have started first, so that the four loads below go straight to decoding
        // instead of waiting in the queue.
        EXPECT_TRUE(korva::test::spin_until([&] { return loader->started(); }));
        // Each callback captures its own copy of held, which raises its use count.
        for (int i = 0; i < 4; ++i) loader->load(cover, [&, held](const QImage&) { delivered = true; });
    }
    // A count of 1 means every callback copy was released when the window was destroyed.
    EXPECT_EQ(held.use_count(), 1);
    // The 500 ms wait gives any late decode the chance to deliver; none may reach its callback.
    korva::test::spin_until([] { return false; }, 500);
    EXPECT_FALSE(delivered);
}
