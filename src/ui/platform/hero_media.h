#pragma once
// The world page's background: the world's poster, and over it the world's looping video once
// the video is ready, faded in. The poster stays whenever the video cannot play.
//
// Videos play only from local files (the feed's verified cached copies). A URL is never handed
// to the media backend: it would fetch it, following redirects without the origin checks that
// every other request of the launcher goes through.

#include <QString>
#include <QWidget>

#include "services/world_view.h"

class QAudioOutput;
class QGraphicsOpacityEffect;
class QMediaPlayer;
class QPropertyAnimation;
class QStackedLayout;
class QVideoSink;

namespace korva::ui::platform {

class CoverLabel;
class VideoSurface;

inline constexpr int VIDEO_FADE_MS = 420;

class HeroMedia : public QWidget {
    Q_OBJECT

public:
    explicit HeroMedia(QWidget* parent = nullptr);
    ~HeroMedia() override;

    // Releases the current media, shows the new poster and, for a video presentation, starts the
    // video (at once when `autoplay`). Throws ValueError for an invalid presentation.
    void set_presentation(const services::WorldPresentation& presentation, bool autoplay = true);
    void release();
    // A pause by the player (`by_user`) holds until the player resumes; automatic resumes skip it.
    void pause(bool by_user = false);
    void resume(bool automatic = false);
    void toggle_playback();
    void set_muted(bool muted);
    void set_reduced_motion(bool reduced) { reduced_motion_ = reduced; }

    CoverLabel* poster() const { return poster_; }
    VideoSurface* video() const { return video_; }
    // The player and its sound exist from the first video on; none before.
    QMediaPlayer* player() const { return player_; }
    QAudioOutput* audio() const { return audio_; }
    bool muted() const { return muted_; }
    QGraphicsOpacityEffect* video_opacity() const { return opacity_; }
    QPropertyAnimation* fade() const { return fade_; }
    bool video_on_top() const;
    bool paused_by_user() const { return paused_by_user_; }

signals:
    // Whether the video layer is up. It says nothing about the world's client: the page never
    // writes it into the client status line, which belongs to the play flow.
    void video_ready(bool ready);
    // Whether the video plays now (the player's playback state, once there is a player).
    void playing_changed(bool playing);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void on_media_status();
    void on_error();
    void bring_up_video();
    void show_poster();
    QMediaPlayer* ensure_player();

    QStackedLayout* layers_;
    CoverLabel* poster_;
    VideoSurface* video_;
    QGraphicsOpacityEffect* opacity_;
    QPropertyAnimation* fade_;
    QMediaPlayer* player_ = nullptr;
    QAudioOutput* audio_ = nullptr;
    QVideoSink* sink_ = nullptr;
    bool muted_ = true;
    services::WorldPresentation presentation_;
    bool has_presentation_ = false;
    bool autoplay_ = true;
    bool paused_by_user_ = false;
    bool reduced_motion_ = false;
    bool video_up_ = false;
    bool failed_ = false;
};

}  // namespace korva::ui::platform
