#pragma once
// The launcher's main window: the owner of the play flow. It keeps the selection, the
// configuration and the build access, and holds the collaborators that do the work: the play
// controller (launch lock, running game, jobs), the account panel, the server status poller and
// the presentation, which builds the widgets of the contract; the flow drives the presentation
// only through them. Every long step runs on a worker thread that reports through the Bridge.
// Construct, then call initialize(): a virtual call from a base constructor would never reach a
// derived window's hooks.

#include <QMainWindow>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/catalog.h"
#include "core/json.h"
#include "launch/game_process.h"
#include "play/repair.h"
#include "play/services.h"
#include "ui/core/account_panel.h"
#include "ui/core/bridge.h"
#include "ui/core/play_controller.h"
#include "ui/core/presentation.h"
#include "ui/core/prompter.h"
#include "ui/core/server_status_poller.h"
#include "ui/core/world_details.h"

namespace korva::instances {
class InstanceService;
}

namespace korva::ui {

class ServerCard;

class Launcher : public QMainWindow {
    Q_OBJECT

public:
    // Messages, dialogs and file choosers go through `prompter` (tests script it).
    explicit Launcher(play::LauncherServices services, Prompter& prompter = qt_prompter(), QWidget* parent = nullptr);
    ~Launcher() override;

    // Builds and styles the presentation, shows the world list and starts the server checks,
    // the session restore and the build-access request.
    virtual void initialize();

    // Entry points of the flow, called by the presentation (and by tests).
    void play();
    void stop_game();
    void launch_user_instance(const std::string& instance_id, const std::string& launch_mode = "normal");
    virtual void repair_pack();
    void optional_mods();
    void open_folder();
    void toggle_max();
    void profile_menu();
    void login_account();
    void logout_account();
    void refresh_account();
    void open_web_profile();

    // Navigation and the settings, also hooks a derived window overrides.
    virtual void show_catalog();
    virtual void show_instances();
    // Selects the world and shows the world list.
    virtual void show_server(const app::ServerProfile* server);
    // Ignores a missing world; otherwise selects it and updates the details and the play button.
    virtual void select_server(const app::ServerProfile* server);
    virtual void settings();

    PresentationWidgets ui;

    // State, read by presentations and tests.
    bool private_ui() const { return private_ui_; }
    bool compact_ui() const { return compact_ui_; }
    const core::Json& config() const { return config_; }
    const std::filesystem::path& storage_root() const { return storage_root_; }
    const std::vector<app::Project>& projects() const { return services_->projects; }
    const app::ServerProfile* current_server() const { return current_server_; }
    const MaybeProfile& account_profile() const { return account_.profile(); }
    const core::Json& build_access() const { return build_access_; }
    const std::map<std::string, ServerState>& server_states() const { return servers_.states(); }
    bool launch_busy() const { return play_.busy(); }
    std::optional<launch::GameProcess> game_process() const { return play_.game_process(); }
    // The world whose game the current or last world launch started; nothing for a repair or
    // an own-instance launch.
    const app::ServerProfile* running_world() const;
    // The world of the last world launch, whether or not its game runs; nothing after a repair
    // or an own-instance launch.
    const app::ServerProfile* launch_world() const;
    // The world whose launch or repair holds the launch lock now.
    const app::ServerProfile* operation_world() const;
    // Whether this window works on the world: a launch or repair of it runs, or its game does.
    bool world_busy(const std::string& world_id) const { return play_.world_busy(world_id); }
    const std::string& current_user_instance_id() const { return play_.current_user_instance_id(); }
    // The player's own instances over the storage root's user-instances folder; nothing when that
    // folder cannot be used, and then `instance_store_problem` says why.
    instances::InstanceService* instance_service() const { return instance_service_.get(); }
    const QString& instance_store_problem() const { return instance_store_problem_; }
    // How many automatic backups of each own instance the configuration keeps.
    int backup_retention() const;
    Bridge& bridge() { return *bridge_; }
    const play::LauncherServices& services() const { return *services_; }
    Prompter& prompter() const { return prompter_; }
    // The presentation's card of each world, filled while it builds.
    std::map<std::string, ServerCard*>& server_cards() { return server_cards_; }

protected:
    // Hooks a derived window overrides.
    virtual void build();
    virtual void style();
    virtual void set_status(const QString& text);
    virtual void progress(qint64 done, qint64 total);
    virtual void reset_play();
    virtual void launched(qint64 pid);
    virtual void game_exited(int code);
    virtual void failed(const QString& text);
    virtual void account_ready(const MaybeProfile& profile);
    virtual void account_failed(const QString& message);
    virtual void build_access_ready(const core::Json& access);
    virtual void server_checked(const QString& world_id, bool reachable, qint64 players, qint64 maximum);
    virtual void repair_done(const QString& message);
    virtual void save_config();
    virtual std::filesystem::path instance_dir_for(const app::ServerProfile& server) const;
    // Text for a byte count in the repair summary; empty when the window has none.
    virtual play::SizeFormatter format_size() const { return {}; }

    // The selected world's details and play button shown again after something they depend on
    // changed (a status check, the build access); the core window selects the world again.
    virtual void refresh_selection() { select_server(current_server_); }
    void set_current_server(const app::ServerProfile* server) { current_server_ = server; }
    void record_live_status(const std::string& world_id, const ServerState& state);
    // A derived window with a look of its own sets it before initialize().
    void set_presentation(std::unique_ptr<Presentation> presentation) { presentation_ = std::move(presentation); }
    void configure_window_for_screen();
    // Shows a failure that a handler caught instead of letting it escape the slot.
    void report_error(const QString& title, const std::exception& error);
    // The game-settings dialog on the configuration: on acceptance its values are merged in and
    // saved and the Java label is probed again. False when the player cancels.
    bool run_settings_dialog();
    // The configuration, for a derived window's own settings.
    core::Json& mutable_config() { return config_; }
    // The catalog's world with this id, if any.
    const app::ServerProfile* world_by_id(const std::string& id) const;

private:
    void connect_bridge();
    void open_instance_store();
    // Probes the configured Java on a worker for the footer.
    void refresh_java_label();
    // Makes the world's updater on a worker and runs `work` with it; failures show as a warning
    // titled "Опциональные моды".
    void with_world_updater(const app::ServerProfile& world, std::function<void(play::PackUpdater&, Bridge&)> work);
    void start_launch_ui();
    void start_world_launch(const app::ServerProfile& world);
    void refresh_installed_build(const app::ServerProfile& world);
    // The footer's build line of the selected world read again, after an install, update or repair.
    void refresh_footer_build();
    // Puts the selected world's access text in the status line, or, when its access asks for none,
    // takes back an access text still shown there.
    void show_access_status(const std::optional<std::string>& line);
    void apply_optional_mods(const QString& world_id, const core::Json& catalog, const OptionalSelections& selections);
    void set_play_button(QPushButton* button, PlayLabel label, bool enabled);
    // The configuration changed: written, a failure shown.
    void config_changed();

    std::shared_ptr<const play::LauncherServices> services_;
    Prompter& prompter_;
    bool private_ui_ = true;
    bool compact_ui_ = false;
    core::Json config_;
    std::filesystem::path storage_root_;
    std::unique_ptr<instances::InstanceService> instance_service_;
    QString instance_store_problem_;
    const app::ServerProfile* current_server_ = nullptr;
    std::shared_ptr<Bridge> bridge_;
    PlayController play_;
    AccountPanel account_;
    ServerStatusPoller servers_;
    std::unique_ptr<Presentation> presentation_;
    std::map<std::string, ServerCard*> server_cards_;
    core::Json build_access_;
    // The access text the details put in the status line, and the text it replaced.
    std::optional<QString> access_status_;
    QString status_before_access_;
};

}  // namespace korva::ui
