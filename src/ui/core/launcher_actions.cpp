// The window's actions beside play: repair, settings, optional mods, the game folder, the
// maximise toggle and the launch of the player's own instances.

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "app/java_discovery.h"
#include "app/platform.h"
#include "core/errors.h"
#include "core/json.h"
#include "play/play_checks.h"
#include "play/user_instance_launch.h"
#include "ui/core/launcher.h"
#include "ui/core/optional_mods_dialog.h"
#include "ui/core/prompter.h"
#include "ui/core/qt_text.h"
#include "ui/core/settings_dialog.h"

namespace korva::ui {

namespace fs = std::filesystem;

void Launcher::repair_pack() {
    const app::ServerProfile* world = current_server_;
    // The refusals are checked in this order: a world with no manifest URL, a running game, then
    // another launch or repair holding the lock.
    if (!world || world->manifest_url.empty()) {
        prompter().message(this, MessageKind::information, "KORVA Launcher",
                           "Для этого мира восстановление сборки не настроено.");
        return;
    }
    std::optional<launch::GameProcess> process = game_process();
    if (process && process->running()) {
        prompter().message(this, MessageKind::warning, "KORVA Launcher",
                           "Minecraft сейчас запущен. Закройте игру для проверки файлов.");
        return;
    }
    if (play_.busy()) {
        prompter().message(this, MessageKind::information, "KORVA Launcher",
                           "Другая установка или проверка уже выполняется.");
        return;
    }
    fs::path game_dir;
    try {
        // A failure to resolve the directory goes through `repair_done` with an "Ошибка" prefix,
        // so the player also gets a warning dialog.
        game_dir = instance_dir_for(*world);
    } catch (const std::exception& error) {
        repair_done(QString("Ошибка восстановления: ") + QString::fromUtf8(error.what()));
        return;
    }
    // The play button and the progress bar are set before the start, so a start that throws is
    // undone by the `repair_done` below.
    if (ui.play) ui.play->setEnabled(false);
    if (ui.progress) ui.progress->show();
    set_status("Проверка файлов сборки…");
    try {
        play_.start_repair(*world, game_dir, storage_root_, format_size());
    } catch (const std::exception& error) {
        repair_done(QString("Ошибка восстановления: ") + QString::fromUtf8(error.what()));
    }
}

void Launcher::repair_done(const QString& message) {
    if (ui.play) ui.play->setEnabled(true);
    if (ui.progress) ui.progress->hide();
    set_status(message);
    refresh_footer_build();
    // Only messages beginning with "Ошибка" also open a warning dialog; all others go only to the
    // status line.
    if (message.startsWith("Ошибка")) prompter().message(this, MessageKind::warning, "Восстановление сборки", message);
}

void Launcher::settings() {
    std::optional<launch::GameProcess> process = game_process();
    // Settings are refused while the launch lock is held or the game runs, so the values are not
    // changed under a launch.
    if (play_.busy() || (process && process->running())) {
        prompter().message(this, MessageKind::information, "Параметры игры",
                           "Дождитесь завершения запуска и закройте Minecraft перед изменением параметров.");
        return;
    }
    run_settings_dialog();
}

bool Launcher::run_settings_dialog() {
    SettingsDialog dialog(this, config_, prompter());
    if (!prompter().run(dialog)) return false;
    core::Json values = dialog.values();
    // Each top-level key from the dialog replaces the one in the config; keys the dialog does not
    // return are kept.
    for (auto it = values.begin(); it != values.end(); ++it) config_[it.key()] = it.value();
    try {
        // A failed save is reported, but the call still counts as accepted, and the Java label is
        // probed again.
        save_config();
    } catch (const std::exception& error) {
        report_error("Параметры игры", error);
    }
    refresh_java_label();
    return true;
}

void Launcher::with_world_updater(const app::ServerProfile& world,
                                  std::function<void(play::PackUpdater&, Bridge&)> work) {
    fs::path game_dir;
    try {
        // A directory failure is reported here on the window thread, and no worker is started.
        game_dir = instance_dir_for(world);
    } catch (const std::exception& error) {
        report_error("Опциональные моды", error);
        return;
    }
    std::shared_ptr<Bridge> bridge = bridge_;
    std::shared_ptr<const play::LauncherServices> services = services_;
    // Making an updater may settle an interrupted update: never on the window thread.
    play::start_background([bridge, services, game_dir, id = world.id, work = std::move(work)] {
        try {
            std::unique_ptr<play::PackUpdater> updater = services->updater(game_dir, {}, {}, {}, id);
            work(*updater, *bridge);
        } catch (const std::exception& error) {
            // Any failure of the updater or of `work` comes back to the window as a warning
            // through the bridge.
            emit bridge->warning("Опциональные моды", QString::fromUtf8(error.what()));
        }
    });
}

void Launcher::optional_mods() {
    const app::ServerProfile* world = current_server_;
    if (!world) return;
    // The catalog and the saved choices are read on a worker and returned with the world id, so
    // the dialog is opened for that world even if the selection changes meanwhile.
    with_world_updater(*world, [id = world->id](play::PackUpdater& updater, Bridge& bridge) {
        core::Json catalog = updater.optional_catalog();
        OptionalSelections selections = updater.optional_selections();
        emit bridge.optional_mods_loaded(qs(id), catalog, selections);
    });
}

void Launcher::apply_optional_mods(const QString& world_id, const core::Json& catalog,
                                   const OptionalSelections& selections) {
    // The world is looked up again by id; a world no longer in the catalog, or a cancelled dialog,
    // changes nothing.
    const app::ServerProfile* world = world_by_id(world_id.toStdString());
    if (!world) return;
    OptionalModsDialog dialog(this, catalog, selections);
    if (!prompter().run(dialog)) return;
    // The toggles are taken from the dialog on the window thread, so the worker only needs the id
    // and checked-state pairs.
    with_world_updater(*world, [toggles = dialog.values()](play::PackUpdater& updater, Bridge&) {
        // The first refusal stops the loop; earlier choices stay applied.
        for (const auto& [mod_id, enabled] : toggles) updater.set_optional_enabled(mod_id, enabled);
    });
}

void Launcher::open_folder() {
    if (!current_server_) return;
    try {
        fs::path dir = app::instance_dir(storage_root_, services_->projects, *current_server_);
        // The directory is created first, so the file manager is given a folder that exists even
        // before the first install.
        fs::create_directories(dir);
        app::open_in_file_manager(dir);
    } catch (const std::exception& error) {
        report_error("KORVA Launcher", error);
    }
}

void Launcher::toggle_max() {
    if (isMaximized())
        showNormal();
    else
        showMaximized();
    // The presentation is told the state after the toggle, so the button shows the mode the window
    // is now in.
    if (ui.maximize_button) presentation_->show_maximized(*ui.maximize_button, isMaximized());
}

void Launcher::launch_user_instance(const std::string& instance_id, const std::string& launch_mode) {
    // While a game runs, this call works as a stop button.
    if (play_.game_running()) {
        stop_game();
        return;
    }
    // With the launch lock held, the call returns without any message.
    if (play_.busy()) return;
    // An unknown mode throws out of this function rather than going to `failed`.
    if (launch_mode != "normal" && launch_mode != "test") throw ValueError("Неизвестный режим запуска");
    play::UserInstanceJob job;
    job.instance_id = instance_id;
    job.mode = launch_mode;
    // The job takes the current account profile, which may be empty, and the configured Java path.
    job.profile = account_profile();
    job.java_path = core::string_or(config_, "java_path");
    try {
        play_.start_user_instance(job);
    } catch (const std::exception& error) {
        // Failures while starting are shown through the same `failed` hook as failures of a world
        // launch.
        failed(QString::fromUtf8(error.what()));
    }
}

}  // namespace korva::ui
