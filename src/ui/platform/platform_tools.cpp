// The platform window's tools beside navigation and play: the world menu, pinning, the add
// menu, a world's mods, logs and folders, the game and platform settings, the control-centre
// access check and the storage report.

#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

#include <algorithm>
#include <set>

#include "app/config.h"
#include "app/platform.h"
#include "app/resources.h"
#include "app/storage_root.h"
#include "core/errors.h"
#include "play/control_centre_check.h"
#include "play/play_checks.h"
#include "play/storage_usage.h"
#include "services/control_plane_client.h"
#include "ui/core/qt_text.h"
#include "ui/pages/instance_page.h"
#include "ui/pages/studio_page.h"
#include "ui/platform/hero_media.h"
#include "ui/platform/logs_page.h"
#include "ui/platform/mods_page.h"
#include "ui/platform/platform_launcher.h"
#include "ui/platform/rail_button.h"
#include "ui/platform/settings_page.h"
#include "ui/platform/status_bar.h"
#include "ui/platform/tech_center_page.h"
#include "ui/platform/world_page.h"
#include "ui/platform/world_rail.h"

namespace korva::ui::platform {

namespace fs = std::filesystem;

namespace {

// Each request of the control-centre check: a close waits for the one under way.
constexpr double CONTROL_CENTRE_TIMEOUT_SECONDS = 10.0;

// Reads "pinnedWorlds" in stored order and keeps only its string entries. A missing key, a
// non-array value or non-string entries give an empty or shorter list instead of an error, and
// duplicates are kept.
QStringList pinned_ids(const core::Json& config) {
    QStringList ids;
    if (auto it = config.find("pinnedWorlds"); it != config.end() && it->is_array())
        for (const core::Json& id : *it)
            if (id.is_string()) ids << qs(id.get<std::string>());
    return ids;
}

// The file names, lower-cased, of every file the optional groups of a catalogue list.
std::vector<std::string> optional_file_names(const core::Json& catalog) {
    std::vector<std::string> names;
    // A catalogue that is not an array has no optional files.
    if (!catalog.is_array()) return names;
    for (const core::Json& group : catalog) {
        auto files = group.is_object() ? group.find("files") : group.end();
        // Groups that are not objects, or that lack an array "files", are skipped.
        if (!group.is_object() || files == group.end() || !files->is_array()) continue;
        for (const core::Json& file : *files)
            if (file.is_string())
                names.push_back(qs(fs::path(file.get<std::string>()).filename().string()).toLower().toStdString());
    }
    return names;
}

}  // namespace

// ---- the world menu ----

QMenu* PlatformLauncher::make_world_menu(const app::ServerProfile& server) {
    // The menu is parented to the window; each caller runs it with exec and then frees it with
    // deleteLater.
    auto* menu = new QMenu(this);
    // The actions hold a pointer to the profile, not a copy, so the profile must outlive every
    // action the menu can still trigger.
    const app::ServerProfile* world = &server;
    // Wraps a command so that it first makes this world the current one. show_mods and show_logs
    // work on current_server(), so without the select they would act on whatever world was current
    // before.
    const auto selected = [this, world](auto then) {
        return [this, world, then] {
            select_server(world);
            then();
        };
    };
    menu->addAction("Открыть", this, [this, world] { show_server(world); });
    menu->addAction("Играть", this, selected([this] { request_play(false); }));
    menu->addSeparator();
    menu->addAction("Проверить файлы", this, selected([this] { repair_pack(); }));
    menu->addAction("Моды", this, selected([this] { show_mods(); }));
    menu->addAction("Optional Mods", this, selected([this] { optional_mods(); }));
    // Launch settings run without selecting this world first.
    menu->addAction("Параметры запуска", this, [this] { launch_settings(); });
    menu->addSeparator();
    menu->addAction("Открыть папку", this, selected([this] { open_folder(); }));
    menu->addAction("Логи", this, selected([this] { show_logs(); }));
    // The label is decided from the saved config when the menu is built; toggle_pin reads the
    // config again, so it flips the right way anyway.
    const bool pinned = pinned_ids(config()).contains(qs(server.id));
    menu->addAction(pinned ? "Убрать из панели" : "Добавить в панель", this,
                    [this, id = server.id] { toggle_pin(id); });
    menu->addSeparator();
    menu->addAction("О мире", this, [this, world] {
        // A world with no catalogue view falls back to its profile name and an empty text.
        const services::WorldView* view = world_view(world->id);
        prompter().message(this, MessageKind::information, view ? qs(view->title) : qs(world->name),
                           view ? qs(view->description) : QString());
    });
    return menu;
}

void PlatformLauncher::world_menu(QWidget* anchor) {
    const app::ServerProfile* world = current_server();
    if (!world) return;
    QMenu* menu = make_world_menu(*world);
    // With no anchor the menu opens at the mouse; otherwise it opens at the anchor's bottom-right
    // corner.
    menu->exec(anchor ? anchor->mapToGlobal(anchor->rect().bottomRight()) : QCursor::pos());
    menu->deleteLater();
}

void PlatformLauncher::rail_menu(const services::WorldView& view, const QPoint& global_position) {
    // A view with no matching profile opens no menu.
    const app::ServerProfile* world = world_by_id(view.id());
    if (!world) return;
    QMenu* menu = make_world_menu(*world);
    menu->exec(global_position);
    menu->deleteLater();
}

// Flips membership: pinned ["a","b"] with "b" gives ["a"] and hides its button, and with "c" gives
// ["a","b","c"] and shows it. removeAll also drops duplicates. The config in memory changes even
// if saving fails, because guarded only reports the error.
void PlatformLauncher::toggle_pin(const std::string& world_id) {
    QStringList ids = pinned_ids(config());
    const QString id = qs(world_id);
    const bool pin = !ids.contains(id);
    if (pin)
        ids << id;
    else
        ids.removeAll(id);
    core::Json stored = core::Json::array();
    for (const QString& each : ids) stored.push_back(each.toStdString());
    mutable_config()["pinnedWorlds"] = stored;
    guarded("KORVA Launcher", [this] { save_config(); });
    // Worlds that have no rail button change only in the config.
    if (auto button = rail_->buttons().find(id); button != rail_->buttons().end()) button->second->setVisible(pin);
}

// ---- adding worlds and packs ----

void PlatformLauncher::add_to_korva() {
    auto* menu = new QMenu(this);
    menu->addAction("Найти мир", this, [this] { navigate("worlds", "KORVA / МИРЫ"); });
    menu->addAction("Создать свою сборку", this, [this] { create_instance(); });
    menu->addAction("Импортировать сборку", this, [this] { import_instance(); });
    // The menu opens at the centre of the rail.
    menu->exec(rail_->mapToGlobal(rail_->rect().center()));
    menu->deleteLater();
}

void PlatformLauncher::create_instance() {
    show_instances();
    // The page is shown first, and the action runs only if the page pointer is set afterwards.
    if (instances_page_) instances_page_->create_instance();
}

void PlatformLauncher::import_instance() {
    show_instances();
    if (instances_page_) instances_page_->import_zip();
}

// ---- mods, logs and folders of the current world ----

void PlatformLauncher::show_mods() {
    const app::ServerProfile* world = current_server();
    if (!world) return;
    fs::path game_dir;
    // If the instance folder can't be resolved, the error is reported and no page opens.
    try {
        game_dir = instance_dir_for(*world);
    } catch (const std::exception& error) {
        return report_error("Моды", error);
    }
    const services::WorldView* view = world_view(world->id);
    // The page shows at once without optional marks; a worker adds them later.
    mods_->set_instance(game_dir, {});
    navigate("mods", (view ? qs(view->title) : qs(world->name)) + " / МОДЫ");
    // The optional groups come from the world's updater, which is never made on this thread.
    const unsigned generation = ++mods_generation_;
    // The factory is copied into the worker, so the worker never calls services() itself.
    play::UpdaterFactory factory = services().updater;
    workers_.start([this, factory, game_dir, id = world->id, generation](const WorkerSet::Handle& handle) {
        std::vector<std::string> names;
        try {
            // The updater is made with a no-op message callback and empty arguments, and is used
            // only for its optional catalogue.
            names = optional_file_names(factory(
                                            game_dir, [](const std::string&) {}, {}, {}, id)
                                            ->optional_catalog());
        } catch (const std::exception&) {
            return;  // the list stays without optional marks
        }
        // No names, or an exception above, delivers nothing and leaves the plain list in place.
        if (names.empty()) return;
        handle.deliver(this, [this, game_dir, names, generation] {
            if (generation == mods_generation_) mods_->set_instance(game_dir, names);
        });
    });
}

void PlatformLauncher::open_mods_folder() {
    open_world_subfolder("mods");
}

void PlatformLauncher::open_logs_folder() {
    open_world_subfolder("logs");
}

void PlatformLauncher::open_world_subfolder(const char* name) {
    const app::ServerProfile* world = current_server();
    if (!world) return;
    // The folder is created if missing before it is opened; any failure, including from
    // instance_dir_for, is reported under the launcher title.
    guarded("KORVA Launcher", [&] {
        const fs::path folder = instance_dir_for(*world) / name;
        fs::create_directories(folder);
        app::open_in_file_manager(folder);
    });
}

void PlatformLauncher::show_logs() {
    const app::ServerProfile* world = current_server();
    if (!world) return;
    // The page is navigated to only if resolving the folder and set_instance both succeed.
    guarded("Логи", [&] {
        logs_->set_instance(instance_dir_for(*world));
        navigate("logs", "KORVA / ЛОГИ");
    });
}

// ---- settings ----

void PlatformLauncher::launch_settings() {
    // Settings can't change while a launch is busy or the game process is running.
    if (launch_busy() || (game_process() && game_process()->running())) {
        prompter().message(this, MessageKind::information, "Параметры игры",
                           "Закройте Minecraft перед изменением параметров.");
        return;
    }
    // A cancelled dialog leaves the settings page as it was; an accepted one refreshes it from the
    // new config.
    if (!run_settings_dialog()) return;
    settings_->set_config(config(), java_label(), qs(app::CURRENT_VERSION()));
}

void PlatformLauncher::platform_settings_changed(const core::Json& values) {
    if (!values.is_object()) return;
    // A non-object payload is ignored. Otherwise each key overwrites its config entry whole, so
    // nested objects are replaced, not merged.
    for (auto it = values.begin(); it != values.end(); ++it) mutable_config()[it.key()] = it.value();
    configure_studio_route();
    apply_studio_role();
    if (instances_page_) instances_page_->set_backup_retention(backup_retention());
    guarded("Настройки", [this] { save_config(); });
    // The studio page is left once creator mode is off, after the role has been applied and the
    // config saved.
    if (!creator_mode() && current_page_ == "studio") show_catalog();
    world_page_->set_reduced_motion(reduced_motion());
    world_page_->media()->set_muted(play::configured_flag(config(), "videoMuted", true));
    if (current_server() && current_page_ == "world") {
        // Turning videos on or off shows at once.
        world_page_world_.clear();
        load_world_page();
    }
}

// ---- control centre ----

void PlatformLauncher::account_ready(const MaybeProfile& profile) {
    Launcher::account_ready(profile);
    // The base class acts first; the rest needs the settings page to exist.
    if (!settings_) return;
    // Access is withdrawn until a new check answers.
    settings_->set_tech_center_visible(false);
    review_granted_ = false;
    apply_studio_role();
    ++tech_generation_;  // whatever a check still running answers is for the last account
    if (!profile) {
        // When signed out, the control-centre page is cleared and left if it is showing.
        tech_->clear();
        if (current_page_ == "tech") show_catalog();
    } else {
        check_tech_center();
    }
    refresh_selection();
}

void PlatformLauncher::refresh_tech_center() {
    check_tech_center();
}

void PlatformLauncher::check_tech_center() {
    // The comparison in `current` runs at delivery time, so answers from an earlier check or an
    // earlier account are dropped.
    const unsigned generation = ++tech_generation_;
    std::shared_ptr<play::AccountService> account = services().account;
    const auto current = [this, generation] { return generation == tech_generation_; };
    workers_.start([this, account, current](const WorkerSet::Handle& handle) {
        // Every result becomes a signal emitted on the window's side, filtered by `current`.
        const auto report = [this, &handle, current](auto emit_it) {
            handle.deliver(this, [current, emit_it] {
                if (current()) emit_it();
            });
        };
        try {
            // With the feature off, access is reported as denied and no request is made.
            if (!app::feature_enabled("controlCenter")) {
                report([this] { emit tech_access_ready(false); });
                return;
            }
            // The token is read before every request: a window that closes stops the check there,
            // so closing waits for one request at most.
            services::ControlPlaneClient client(
                account->base_url(),
                [account, &handle]() -> std::optional<std::string> {
                    if (handle.stopping()) throw RuntimeError("Проверка Control Center остановлена");
                    return account->session_token();
                },
                CONTROL_CENTRE_TIMEOUT_SECONDS);
            play::ControlCentreEvents events;
            events.access = [&report, this](bool allowed) {
                report([this, allowed] { emit tech_access_ready(allowed); });
            };
            events.ready = [&report, this](const core::Json& overview, const core::Json& inbox) {
                report([this, overview, inbox] { emit tech_center_ready(overview, inbox); });
            };
            play::check_control_centre(client, events);
        } catch (const std::exception& error) {
            report([this, text = QString::fromUtf8(error.what())] { emit tech_center_failed(text); });
        }
    });
}

// ---- storage ----

void PlatformLauncher::refresh_storage() {
    // A placeholder shows until the report arrives.
    settings_->storage()->setText("Подсчёт использования диска…");
    play::StorageInputs inputs;
    inputs.app_data_dir = services().app_data_dir;
    inputs.instances_root = storage_root() / app::USER_INSTANCES_DIR;
    // The worker gets its own copy of the worlds: the views may be replaced while it counts.
    for (const services::WorldView& view : views_) {
        try {
            // A world whose folder can't be resolved is still listed, with an empty path.
            inputs.worlds.push_back({view.title, instance_dir_for(view.server)});
        } catch (const std::exception&) {
            inputs.worlds.push_back({view.title, {}});
        }
    }
    // This uses the same generation rule as show_mods, so only the newest count is shown.
    const unsigned generation = ++storage_generation_;
    workers_.start([this, inputs, generation](const WorkerSet::Handle& handle) {
        const std::optional<std::string> report = play::storage_report(inputs, [&handle] { return handle.stopping(); });
        // An empty result, such as from a count stopped by closing, delivers nothing.
        if (!report) return;
        handle.deliver(this, [this, text = qs(*report), generation] {
            if (generation == storage_generation_) show_storage_report(text);
        });
    });
}

void PlatformLauncher::show_storage_report(const QString& text) {
    settings_->storage()->setText(text);
}

play::SizeFormatter PlatformLauncher::format_size() const {
    // Wraps play::format_size as a SizeFormatter.
    return [](std::int64_t bytes) { return play::format_size(bytes); };
}

}  // namespace korva::ui::platform
