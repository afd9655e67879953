#pragma once
// The launcher's window as players see it: the world rail, the title bar, a stack of pages and
// the status bar, over the core window's flow. Installing, updating, repairing, launching,
// stopping, signing in and the build access stay the core window's; this window feeds that flow
// from its own controls and shows its results its own way, and adds the per-world presentation
// of the world feed, the discover, catalogue and world pages, pinning, the downloads, settings,
// logs and mods pages, the storage report and the control centre.
//
// Work the pages ask for (a world's delivery state and audit, the storage recount, the control
// centre, the feed) runs on tracked workers: closing stops them at a safe point and waits for
// them, and a result that is no longer current is dropped.

#include <QPointer>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "delivery/install_state.h"
#include "services/remote_world_content.h"
#include "services/world_view.h"
#include "ui/core/launcher.h"
#include "ui/platform/worker_set.h"

class QMenu;
class QStackedWidget;

namespace korva::ui {
class PictureLoader;
}

namespace korva::ui::pages {
class InstancePage;
class StudioPage;
}  // namespace korva::ui::pages

namespace korva::ui::platform {

class DiscoverPage;
class DownloadsPage;
class FocusVisibleTracker;
class LogsPage;
class ModsPage;
class NewsPage;
class PlatformStatusBar;
class SettingsPage;
class TechCenterPage;
class TitleBar;
class WelcomePage;
class WorldPage;
class WorldRail;
class WorldsCatalogue;

// The page keys of the stack, in stack order.
inline constexpr const char* PAGE_KEYS[] = {"home", "worlds",   "world", "library", "studio", "downloads",
                                            "news", "settings", "tech",  "logs",    "mods",   "welcome"};
inline constexpr int PAGE_FADE_MS = 180;

class PlatformLauncher : public Launcher {
    Q_OBJECT

public:
    explicit PlatformLauncher(play::LauncherServices services, Prompter& prompter = qt_prompter(),
                              QWidget* parent = nullptr);
    ~PlatformLauncher() override;

    // The core window's start, then the platform's: feed refresh, the initial selection, the
    // welcome page on a first start.
    void initialize() override;

    // Navigation.
    void navigate(const QString& key, const QString& context);
    void show_catalog() override;
    void show_instances() override;
    void show_server(const app::ServerProfile* server) override;
    void select_server(const app::ServerProfile* server) override;
    void settings() override;
    void show_studio();
    void finish_welcome(bool custom);

    // Play entry points other than the world page's own button: while a game runs they say so
    // and do nothing. `from_world_page` is the world page's button, which stops the game of the
    // world it shows.
    void request_play(bool from_world_page = false);
    // An own instance's launch or test launch from the library or the studio: while a game runs
    // it says so and does nothing, as the other play entry points do.
    void request_instance_launch(const std::string& instance_id, const std::string& mode);
    // The core's repair of the current world, shown as an operation of that world.
    void repair_pack() override;
    void retry_download(const QString& world_id);

    // Tools.
    QMenu* make_world_menu(const app::ServerProfile& server);
    void world_menu(QWidget* anchor);
    void rail_menu(const services::WorldView& view, const QPoint& global_position);
    void toggle_pin(const std::string& world_id);
    void add_to_korva();
    void create_instance();
    void import_instance();
    void show_mods();
    void open_mods_folder();
    void show_logs();
    void open_logs_folder();
    void launch_settings();
    void platform_settings_changed(const core::Json& values);
    void refresh_tech_center();
    void refresh_storage();

    // State, for the pages' owner and tests.
    const QString& current_page() const { return current_page_; }
    QWidget* page(const QString& key) const;
    const std::vector<services::WorldView>& world_views() const { return views_; }
    const services::WorldView* world_view(const std::string& id) const;
    const services::RemoteWorlds& remote_world_state() const { return remote_state_; }
    WorldRail* rail() const { return rail_; }
    TitleBar* title_bar() const { return title_bar_; }
    PlatformStatusBar* status_bar() const { return status_bar_; }
    DiscoverPage* discover_page() const { return discover_; }
    WorldsCatalogue* catalogue_page() const { return catalogue_; }
    WorldPage* world_page() const { return world_page_; }
    DownloadsPage* downloads_page() const { return downloads_; }
    SettingsPage* settings_page() const { return settings_; }
    TechCenterPage* tech_center_page() const { return tech_; }
    LogsPage* logs_page() const { return logs_; }
    ModsPage* mods_page() const { return mods_; }
    WelcomePage* welcome_page() const { return welcome_; }
    // None when the own instances' store could not be opened (the routes then say why).
    pages::InstancePage* instances_page() const { return instances_page_; }
    pages::StudioPage* studio_page() const { return studio_page_; }
    // The delivery state last read for a world; nothing while it has not been read.
    std::optional<delivery::InstallSnapshot> install_snapshot(const std::string& world_id) const;
    // Whether page workers are still running.
    bool workers_running() const { return workers_.running(); }

signals:
    void remote_content_ready(const korva::services::RemoteWorlds& content);
    void tech_center_ready(const core::Json& overview, const core::Json& submissions);
    void tech_access_ready(bool allowed);
    void tech_center_failed(const QString& text);
    // A world's delivery state was read (and audited) on its worker.
    void install_state_ready(const QString& world_id);

protected:
    void build() override;
    void style() override;
    void set_status(const QString& text) override;
    void progress(qint64 done, qint64 total) override;
    void reset_play() override;
    void launched(qint64 pid) override;
    void game_exited(int code) override;
    void failed(const QString& text) override;
    void repair_done(const QString& message) override;
    void account_ready(const MaybeProfile& profile) override;
    void build_access_ready(const core::Json& access) override;
    void server_checked(const QString& world_id, bool reachable, qint64 players, qint64 maximum) override;
    play::SizeFormatter format_size() const override;

    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // What an operation of this window under way has shown, kept for the world it is about so
    // that selecting another world and coming back finds it again.
    struct Operation {
        std::string world_id;
        QString status;
        QString label;
        qint64 done = 0;
        qint64 total = 0;
    };
    // A world's delivery state as last read, and the read under way.
    struct InstallRecord {
        std::optional<delivery::InstallSnapshot> snapshot;
        unsigned generation = 0;
        bool reading = false;
    };

    // Construction.
    void build_views();
    void build_pages();
    void build_own_instance_pages();
    void connect_pages();
    void apply_core_bindings();
    void bind_presentation();

    // Selection and the play area.
    void refresh_selection() override;
    // Hands the current world to the world page when the page does not hold it yet.
    void load_world_page();
    void show_world_status(const app::ServerProfile& world);
    void refresh_play_area();
    enum class StateWork { read_and_audit, mark_running, mark_stopped, mark_repair };
    // Reads, audits or moves a world's delivery state on a worker; the answer is applied only
    // when no later work on the world's state was asked for since.
    void run_state_worker(const app::ServerProfile& world, StateWork work);
    void read_install_state(const app::ServerProfile& world);
    void apply_install_state(const std::string& world_id, unsigned generation,
                             const delivery::InstallSnapshot& snapshot, bool final);
    void apply_audit(const std::string& world_id, unsigned generation);
    void mark_delivery(const app::ServerProfile& world, bool running);
    std::optional<std::string> live_status_of(const std::string& world_id, int& current, int& maximum) const;
    void remember_selection(const app::ServerProfile& world);

    // Feed, statuses and operation events.
    void refresh_remote_content();
    void apply_remote_content(const services::RemoteWorlds& content);
    void set_remote_status(const std::string& world_id, const core::Json& item);
    void push_rail_status(const std::string& world_id, const QString& state, int current, int maximum);
    void updater_progress(const delivery::DownloadProgress& event);
    // Shows the downloads page once per operation, when the player is on the world page.
    void open_downloads_once();
    // Records the operation a play or repair request has just started, if it started one.
    void begin_operation(const QString& status, const QString& label);
    // The operation the flow reports on now; none for an own instance's launch or after the end.
    Operation* operation_for_flow();
    void end_operation();
    // Reads a world's delivery state once the operation's thread has let the lock go.
    void read_install_state_when_free(const app::ServerProfile& world);
    void apply_access_to_rail();
    QString operation_name() const;

    // Tools.
    // The access check and, for a reviewer, the overview and inbox, on a worker; only the
    // answer of the latest check reaches the pages.
    void check_tech_center();
    void open_world_subfolder(const char* name);
    void show_storage_report(const QString& text);
    void configure_studio_route();
    // The studio's rights: a reviewer's (an admin's for an admin account) while creator mode is
    // on and the network grants the signed-in account the review right, else creator mode's.
    void apply_studio_role();
    bool creator_mode() const;
    bool reduced_motion() const;
    QString java_label() const;

    // Window state.
    void pause_media();
    void resume_media();
    void fade_in(QWidget* page);
    // Runs a window-thread handler; a failure is shown and the state kept.
    template <class F>
    void guarded(const QString& title, F&& handler) {
        try {
            handler();
        } catch (const std::exception& error) {
            report_error(title, error);
        }
    }

    std::vector<services::WorldView> views_;
    std::unique_ptr<services::RemoteWorldContent> remote_;
    services::RemoteWorlds remote_state_;
    std::map<QString, QWidget*> pages_;
    // The parent of the pages not shown yet, outside the window's styled tree.
    std::unique_ptr<QWidget> unshown_pages_;
    QString current_page_;
    bool download_auto_opened_ = false;
    FocusVisibleTracker* focus_tracker_ = nullptr;
    PictureLoader* pictures_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    WorldRail* rail_ = nullptr;
    TitleBar* title_bar_ = nullptr;
    PlatformStatusBar* status_bar_ = nullptr;
    DiscoverPage* discover_ = nullptr;
    WorldsCatalogue* catalogue_ = nullptr;
    WorldPage* world_page_ = nullptr;
    DownloadsPage* downloads_ = nullptr;
    NewsPage* news_ = nullptr;
    SettingsPage* settings_ = nullptr;
    TechCenterPage* tech_ = nullptr;
    LogsPage* logs_ = nullptr;
    ModsPage* mods_ = nullptr;
    WelcomePage* welcome_ = nullptr;
    QWidget* library_ = nullptr;
    QWidget* studio_ = nullptr;
    pages::InstancePage* instances_page_ = nullptr;
    pages::StudioPage* studio_page_ = nullptr;
    // The world whose view the world page holds with its media loaded; empty after a release.
    std::string world_page_world_;
    std::optional<Operation> operation_;
    // The status text the last operation on a world ended with, shown until the world is left.
    std::optional<std::pair<std::string, QString>> result_status_;
    std::string last_operation_world_;
    std::map<std::string, InstallRecord> install_;
    // The last status the rail shows for each world, for tooltips rebuilt after new content.
    std::map<std::string, std::pair<QString, std::pair<int, int>>> rail_status_;
    unsigned storage_generation_ = 0;
    unsigned tech_generation_ = 0;
    bool review_granted_ = false;  // the last control-centre check granted the review right
    unsigned mods_generation_ = 0;
    bool first_start_ = false;
    // Destroyed first: workers are stopped and joined before anything they report to goes.
    WorkerSet workers_;
};

}  // namespace korva::ui::platform
