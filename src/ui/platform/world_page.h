#pragma once
// One world across the whole page: its poster or video behind, and over it the season, title,
// description, live status, the game and loader, the play button in the world's colours, the
// menu, the progress of an update and the play flow's status line.

#include <QString>
#include <QWidget>

#include "services/world_view.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace korva::ui::platform {

class HeroMedia;

// The loader's name as players know it ("neoforge" -> "NeoForge"); an unknown id as it is.
QString loader_display_name(const std::string& loader);

// The server-status line for a status value ("online", "offline", "maintenance", "development",
// "closed"; anything else reads as unavailable).
QString server_status_text(const QString& status, int current, int maximum);

class WorldPage : public QWidget {
    Q_OBJECT

public:
    explicit WorldPage(QWidget* parent = nullptr);

    const services::WorldView& world() const { return view_; }
    void set_world(const services::WorldView& view, bool muted = true, bool video_enabled = true);
    void set_reduced_motion(bool reduced);
    void set_server_status(const QString& status, int current = 0, int maximum = 0);
    void release();

    HeroMedia* media() const { return media_; }
    QPushButton* pause_button() const { return pause_; }
    QPushButton* mute_button() const { return mute_; }
    QLabel* season() const { return season_; }
    QLabel* title() const { return title_; }
    QLabel* description() const { return description_; }
    QLabel* status() const { return status_; }
    QLabel* meta() const { return meta_; }
    QPushButton* play() const { return play_; }
    QPushButton* menu() const { return menu_; }
    QProgressBar* progress() const { return progress_; }
    QLabel* client_status() const { return client_status_; }
    bool muted() const { return muted_; }

signals:
    void play_requested();
    void menu_requested(QWidget* anchor);
    void video_muted_changed(bool muted);

private:
    void show_mute(bool muted);
    void style_play(const services::WorldTheme& theme);

    services::WorldView view_;
    HeroMedia* media_;
    QPushButton* pause_;
    QPushButton* mute_;
    QLabel* season_;
    QLabel* title_;
    QLabel* description_;
    QLabel* status_;
    QLabel* meta_;
    QPushButton* play_;
    QPushButton* menu_;
    QProgressBar* progress_;
    QLabel* client_status_;
    bool muted_ = true;
};

}  // namespace korva::ui::platform
