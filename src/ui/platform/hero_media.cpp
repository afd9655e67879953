#include "ui/platform/hero_media.h"

#include <QAudioOutput>
#include <QEasingCurve>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QMediaPlayer>
#include <QPainter>
#include <QPropertyAnimation>
#include <QStackedLayout>
#include <QUrl>
#include <QVideoSink>

#include <optional>

#include "ui/core/qt_text.h"
#include "ui/platform/cover_label.h"
#include "ui/platform/video_surface.h"

namespace korva::ui::platform {

namespace {

const QColor BACKGROUND("#08111c");

// A scheme is more than one letter: "C:/..." is a Windows path, not a URL.
QString url_scheme(const QString& text) {
    const QUrl url(text);
    const QString scheme = url.scheme().toLower();
    return scheme.size() > 1 ? scheme : QString();
}

// The local file a presentation value names: a path without a scheme, or a file: URL.
// Anything else (http, https, any other scheme) names no local file.
std::optional<QString> local_file(const QString& text) {
    const QString scheme = url_scheme(text);
    if (scheme.isEmpty()) return text;
    if (scheme == QLatin1String("file")) return QUrl(text).toLocalFile();
    return std::nullopt;
}

}  // namespace

HeroMedia::HeroMedia(QWidget* parent)
    : QWidget(parent),
      layers_(new QStackedLayout(this)),
      poster_(new CoverLabel({}, this)),
      video_(new VideoSurface(this)),
      opacity_(new QGraphicsOpacityEffect(video_)),
      fade_(new QPropertyAnimation(opacity_, "opacity", this)) {
    layers_->setStackingMode(QStackedLayout::StackAll);
    layers_->setContentsMargins(0, 0, 0, 0);
    layers_->addWidget(poster_);
    layers_->addWidget(video_);
    opacity_->setOpacity(0.0);
    video_->setGraphicsEffect(opacity_);
    fade_->setDuration(VIDEO_FADE_MS);
    fade_->setEasingCurve(QEasingCurve::OutCubic);
    fade_->setStartValue(0.0);
    fade_->setEndValue(1.0);
    show_poster();
}

HeroMedia::~HeroMedia() {
    if (!player_) return;
    // Stop the backend before the sink and the surface it feeds go away. Its last state changes
    // are not passed on: the page listening to them is being destroyed around this one.
    disconnect(sink_, nullptr, video_, nullptr);
    disconnect(player_, nullptr, this, nullptr);
    player_->stop();
}

QMediaPlayer* HeroMedia::ensure_player() {
    // The media backend is loaded with the first video: starting it costs more than the rest of
    // the window's start, and a world shown as a picture never needs it.
    if (player_) return player_;
    player_ = new QMediaPlayer(this);
    audio_ = new QAudioOutput(this);
    sink_ = new QVideoSink(this);
    audio_->setMuted(muted_);
    player_->setAudioOutput(audio_);
    player_->setVideoSink(sink_);
    player_->setLoops(QMediaPlayer::Infinite);
    connect(sink_, &QVideoSink::videoFrameChanged, video_, &VideoSurface::show_frame);
    connect(player_, &QMediaPlayer::mediaStatusChanged, this, &HeroMedia::on_media_status);
    connect(player_, &QMediaPlayer::hasVideoChanged, this, &HeroMedia::on_media_status);
    connect(player_, &QMediaPlayer::errorOccurred, this, &HeroMedia::on_error);
    connect(player_, &QMediaPlayer::playbackStateChanged, this,
            [this](QMediaPlayer::PlaybackState state) { emit playing_changed(state == QMediaPlayer::PlayingState); });
    return player_;
}

bool HeroMedia::video_on_top() const {
    return layers_->currentWidget() == video_;
}

void HeroMedia::set_presentation(const services::WorldPresentation& presentation, bool autoplay) {
    release();
    presentation_ = presentation.validate();
    has_presentation_ = true;
    autoplay_ = autoplay;
    paused_by_user_ = false;

    const bool is_video = presentation_.type == "video";
    QString picture = qs(is_video ? presentation_.poster : presentation_.image);
    const QString fallback = qs(presentation_.fallback_image);
    if (picture.isEmpty()) picture = fallback;
    poster_->set_path(local_file(picture).value_or(QString()));
    if (!poster_->has_image() && fallback != picture) poster_->set_path(local_file(fallback).value_or(QString()));
    opacity_->setOpacity(0.0);
    show_poster();
    if (!is_video) {
        emit video_ready(false);
        return;
    }
    const std::optional<QString> file = local_file(qs(presentation_.video));
    if (!file || file->isEmpty()) {
        emit video_ready(false);
        return;
    }
    ensure_player()->setSource(QUrl::fromLocalFile(QFileInfo(*file).absoluteFilePath()));
    if (autoplay_) player_->play();
}

void HeroMedia::release() {
    fade_->stop();
    if (player_) {
        player_->stop();
        player_->setSource(QUrl());
    }
    video_->clear();
    video_up_ = false;
    failed_ = false;
    show_poster();
    emit video_ready(false);
}

void HeroMedia::pause(bool by_user) {
    if (by_user) paused_by_user_ = true;
    if (player_) player_->pause();
}

void HeroMedia::resume(bool automatic) {
    if (automatic && (paused_by_user_ || !autoplay_)) return;
    if (presentation_.type != "video" || !player_ || player_->source().isEmpty()) return;
    if (!automatic) paused_by_user_ = false;
    player_->play();
}

void HeroMedia::toggle_playback() {
    if (player_ && player_->playbackState() == QMediaPlayer::PlayingState)
        pause(true);
    else
        resume(false);
}

void HeroMedia::set_muted(bool muted) {
    muted_ = muted;
    if (audio_) audio_->setMuted(muted);
}

void HeroMedia::on_media_status() {
    const QMediaPlayer::MediaStatus status = player_->mediaStatus();
    if (status == QMediaPlayer::InvalidMedia) {
        on_error();
        return;
    }
    if ((status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia) && player_->hasVideo())
        bring_up_video();
}

// The backend reports loaded and buffered media again and again while a video plays (every
// loop, every stall). Only the first report brings the layer up; fading again would make the
// running video blink back to the poster each time.
void HeroMedia::bring_up_video() {
    if (video_up_) return;
    video_up_ = true;
    layers_->setCurrentWidget(video_);
    fade_->stop();
    if (reduced_motion_) {
        opacity_->setOpacity(1.0);
    } else {
        opacity_->setOpacity(0.0);
        fade_->start();
    }
    emit video_ready(true);
}

void HeroMedia::on_error() {
    // A late report about media already released, or the second report of one failure (the
    // backend sends both an error and an invalid-media status).
    if (!player_ || player_->source().isEmpty() || failed_) return;
    failed_ = true;
    fade_->stop();
    video_up_ = false;
    show_poster();
    const QString fallback = qs(presentation_.fallback_image);
    if (has_presentation_ && !poster_->has_image() && !fallback.isEmpty())
        poster_->set_path(local_file(fallback).value_or(QString()));
    emit video_ready(false);
}

void HeroMedia::show_poster() {
    layers_->setCurrentWidget(poster_);
}

void HeroMedia::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), BACKGROUND);
}

}  // namespace korva::ui::platform
