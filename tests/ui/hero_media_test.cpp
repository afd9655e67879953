// The world page's poster-or-video background. Videos are made at test time with ffmpeg when it
// is installed; a file that is no video stands in for a codec the machine lacks.

#include <gtest/gtest.h>

#include <QAudioOutput>
#include <QGraphicsOpacityEffect>
#include <QMediaPlayer>
#include <QPropertyAnimation>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>

#include "core/errors.h"
#include "core/process.h"
#include "ui/platform/cover_label.h"
#include "ui/platform/hero_media.h"
#include "ui/platform/media_icons.h"
#include "ui/platform/video_surface.h"
#include "ui/qt_app.h"

using korva::services::WorldPresentation;
using korva::ui::platform::HeroMedia;

namespace {

const QColor POSTER_COLOUR("#ff00ff");

// The ffmpeg backend decodes with the libraries the machine has; selected before the first
// player of the process exists.
void media_app() {
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    korva::test::qt_app();
}

QString solid_png(const QTemporaryDir& dir, const QString& name, const QColor& colour) {
    QImage image(64, 36, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = dir.filePath(name);
    image.save(path);
    return path;
}

// A two-second moving test pattern, or empty when ffmpeg is missing or fails. Made through the
// launcher's own process runner rather than QProcess, whose way of starting a child stops the
// ThreadSanitizer runtime of clang 14 (a failed check in its fork handling).
QString test_video(const QTemporaryDir& dir) {
    const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
    if (ffmpeg.isEmpty()) return {};
    const QString path = dir.filePath("world.mp4");
    try {
        const korva::core::RunResult run = korva::core::run_captured(
            {ffmpeg.toStdString(), "-v", "error", "-f", "lavfi", "-i", "testsrc=size=160x90:rate=15", "-t", "2", "-c:v",
             "mpeg4", "-pix_fmt", "yuv420p", "-y", path.toStdString()},
            std::chrono::seconds(30));
        return run.exit_code == 0 ? path : QString();
    } catch (const std::exception&) {
        return {};
    }
}

WorldPresentation video_presentation(const std::string& video, const std::string& poster,
                                     const std::string& fallback = {}) {
    WorldPresentation p;
    p.type = "video";
    p.video = video;
    p.poster = poster;
    p.fallback_image = fallback;
    return p;
}

QColor centre(QWidget* widget) {
    const QImage image = widget->grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// Every video_ready report of a media, in order.
struct Readiness {
    std::vector<bool> reports;
    explicit Readiness(HeroMedia& media) {
        QObject::connect(&media, &HeroMedia::video_ready, [this](bool ready) { reports.push_back(ready); });
    }
    bool last_is(bool value) const { return !reports.empty() && reports.back() == value; }
    long count(bool value) const { return std::count(reports.begin(), reports.end(), value); }
};

}  // namespace

TEST(HeroMedia, ShowsThePosterOrItsFallbackAndRefusesBadPresentations) {
    media_app();
    QTemporaryDir dir;
    const QString fallback = solid_png(dir, "fallback.png", POSTER_COLOUR);
    HeroMedia media;
    media.resize(320, 180);
    EXPECT_FALSE(media.video_on_top());
    EXPECT_TRUE(media.muted());
    EXPECT_EQ(media.player(), nullptr);  // the backend starts with the first video
    EXPECT_EQ(media.video_opacity()->opacity(), 0.0);
    Readiness ready(media);

    WorldPresentation image;
    image.image = dir.filePath("missing.png").toStdString();
    image.fallback_image = fallback.toStdString();
    media.set_presentation(image);
    EXPECT_TRUE(media.poster()->has_image());
    EXPECT_EQ(centre(&media), POSTER_COLOUR);
    EXPECT_TRUE(ready.last_is(false));
    EXPECT_EQ(media.player(), nullptr);  // a picture never needs it

    WorldPresentation no_video = video_presentation("", fallback.toStdString());
    EXPECT_THROW(media.set_presentation(no_video), korva::ValueError);
}

// Handing the backend a URL would let it fetch the video, redirects and all, past the origin
// checks; only a local copy is ever played, and a URL leaves the poster in place.
TEST(HeroMedia, RemoteVideoUrlsNeverReachTheMediaBackend) {
    media_app();
    QTemporaryDir dir;
    const QString poster = solid_png(dir, "poster.png", POSTER_COLOUR);
    HeroMedia media;
    media.resize(320, 180);
    Readiness ready(media);
    for (const char* url : {"https://127.0.0.1:9/world.mp4", "http://127.0.0.1:9/world.webm"}) {
        media.set_presentation(video_presentation(url, poster.toStdString()));
        EXPECT_TRUE(!media.player() || media.player()->source().isEmpty()) << url;
        EXPECT_FALSE(media.video_on_top());
        EXPECT_TRUE(ready.last_is(false));
    }
    const QString file_url = QUrl::fromLocalFile(dir.filePath("world.mp4")).toString();
    media.set_presentation(video_presentation(file_url.toStdString(), poster.toStdString()));
    EXPECT_EQ(media.player()->source(), QUrl::fromLocalFile(dir.filePath("world.mp4")));
    EXPECT_EQ(media.player()->loops(), QMediaPlayer::Infinite);
    EXPECT_TRUE(media.audio()->isMuted());
}

TEST(HeroMedia, AVideoThatCannotBeDecodedLeavesThePoster) {
    media_app();
    QTemporaryDir dir;
    const QString fallback = solid_png(dir, "fallback.png", POSTER_COLOUR);
    const QString broken = dir.filePath("broken.mp4");
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    file.close();

    HeroMedia media;
    media.resize(320, 180);
    Readiness ready(media);
    media.set_presentation(
        video_presentation(broken.toStdString(), dir.filePath("no-poster.png").toStdString(), fallback.toStdString()));
    // Backends differ: one reports an error, another loaded media without a video stream.
    EXPECT_TRUE(korva::test::spin_until(
        [&] {
            const auto status = media.player()->mediaStatus();
            return media.player()->error() != QMediaPlayer::NoError || status == QMediaPlayer::InvalidMedia ||
                   status == QMediaPlayer::LoadedMedia;
        },
        8000));
    korva::test::spin_until([] { return false; }, 300);
    EXPECT_FALSE(media.video_on_top());
    EXPECT_EQ(centre(&media), POSTER_COLOUR);
    EXPECT_EQ(ready.count(true), 0);
    EXPECT_TRUE(ready.last_is(false));
}

TEST(HeroMedia, AVideoFadesInOnceOverThePosterAndAHandPauseHolds) {
    media_app();
    QTemporaryDir dir;
    const QString video = test_video(dir);
    if (video.isEmpty()) GTEST_SKIP() << "ffmpeg cannot make a test video here";
    const QString poster = solid_png(dir, "poster.png", POSTER_COLOUR);

    HeroMedia media;
    media.resize(320, 180);
    media.show();
    Readiness ready(media);
    media.set_presentation(video_presentation(video.toStdString(), poster.toStdString()));
    if (!korva::test::spin_until([&] { return ready.last_is(true); }, 10000))
        GTEST_SKIP() << "no media backend here decodes the test video";
    EXPECT_TRUE(media.video_on_top());
    ASSERT_TRUE(korva::test::spin_until([&] { return media.video()->has_frame(); }, 5000));
    ASSERT_TRUE(korva::test::spin_until([&] { return media.fade()->state() == QAbstractAnimation::Stopped; }, 2000));
    EXPECT_EQ(media.video_opacity()->opacity(), 1.0);
    // The frames are painted by the media itself, so they show in its own rendering.
    EXPECT_NE(centre(&media), POSTER_COLOUR);

    // Later loaded and buffered reports (each loop, each stall) leave the running video alone.
    emit media.player()->mediaStatusChanged(QMediaPlayer::BufferedMedia);
    emit media.player()->mediaStatusChanged(QMediaPlayer::LoadedMedia);
    EXPECT_EQ(media.fade()->state(), QAbstractAnimation::Stopped);
    EXPECT_EQ(media.video_opacity()->opacity(), 1.0);
    EXPECT_EQ(ready.count(true), 1);

    // A pause by hand outlasts the window losing and regaining the application's focus.
    media.toggle_playback();
    EXPECT_TRUE(media.paused_by_user());
    media.pause();
    media.resume(true);
    EXPECT_EQ(media.player()->playbackState(), QMediaPlayer::PausedState);
    media.toggle_playback();
    EXPECT_FALSE(media.paused_by_user());
    EXPECT_EQ(media.player()->playbackState(), QMediaPlayer::PlayingState);

    media.set_reduced_motion(true);
    ready.reports.clear();
    media.set_presentation(video_presentation(video.toStdString(), poster.toStdString()));
    ASSERT_TRUE(korva::test::spin_until([&] { return ready.last_is(true); }, 10000));
    EXPECT_EQ(media.video_opacity()->opacity(), 1.0);
    EXPECT_EQ(media.fade()->state(), QAbstractAnimation::Stopped);

    media.release();
    EXPECT_FALSE(media.video_on_top());
    EXPECT_TRUE(media.player()->source().isEmpty());
    EXPECT_TRUE(ready.last_is(false));
}

TEST(HeroMedia, AutomaticResumeRespectsAutoplayOff) {
    media_app();
    QTemporaryDir dir;
    const QString poster = solid_png(dir, "poster.png", POSTER_COLOUR);
    HeroMedia media;
    media.set_presentation(video_presentation(dir.filePath("world.mp4").toStdString(), poster.toStdString()), false);
    EXPECT_EQ(media.player()->playbackState(), QMediaPlayer::StoppedState);
    media.resume(true);
    EXPECT_EQ(media.player()->playbackState(), QMediaPlayer::StoppedState);
}

TEST(SoundIcon, MutedAndUnmutedAreDrawnAndDiffer) {
    korva::test::qt_app();
    const QImage muted = korva::ui::platform::sound_icon(true).pixmap(20, 20).toImage();
    const QImage sound = korva::ui::platform::sound_icon(false).pixmap(20, 20).toImage();
    EXPECT_NE(muted, sound);
    // Drawn on the right of the speaker: the cross or the waves.
    auto ink = [](const QImage& image) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = image.width() * 13 / 20; x < image.width(); ++x) n += qAlpha(image.pixel(x, y)) > 128;
        return n;
    };
    EXPECT_GT(ink(muted), 5);
    EXPECT_GT(ink(sound), 5);
}

TEST(VideoSurface, DrawsTheCentrePartThatCoversItsArea) {
    using korva::ui::platform::cover_source_rect;
    EXPECT_EQ(cover_source_rect(QSizeF(200, 100), QSizeF(50, 50)), QRectF(50, 0, 100, 100));
    EXPECT_EQ(cover_source_rect(QSizeF(160, 90), QSizeF(320, 180)), QRectF(0, 0, 160, 90));
    EXPECT_EQ(cover_source_rect(QSizeF(100, 100), QSizeF(100, 50)), QRectF(0, 25, 100, 50));
}
