/*
 * Implements the main launcher window's setup and its play flow. The constructor wires up the
 * services, the Bridge and the play, account and server panels, loads the configuration and the
 * instance store, and picks an initial world. initialize then builds and styles the window through
 * the presentation and starts the background checks. Every Bridge signal reaches the window
 * through a queued connection. Starting, stopping, exiting and failing all end in reset_play,
 * which sets the play buttons from the current world's build access.
 */
#include "ui/core/launcher.h"

#include <QTimer>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <cstdlib>

#include "app/config.h"
#include "app/java_discovery.h"
#include "app/resources.h"
#include "app/storage_root.h"
#include "core/errors.h"
#include "core/json.h"
#include "instances/backup_service.h"
#include "instances/instance_store.h"
#include "play/access_rules.h"
#include "play/play_checks.h"
#include "ui/core/icons.h"
#include "ui/core/plain_text.h"
#include "ui/core/prompter.h"
#include "ui/core/qt_text.h"

namespace korva::ui {

namespace fs = std::filesystem;

namespace {

constexpr std::chrono::milliseconds JAVA_PROBE_DELAY{400};

}  // namespace

Launcher::Launcher(play::LauncherServices services, Prompter& prompter, QWidget* parent)
    : QMainWindow(parent),
      services_(std::make_shared<const play::LauncherServices>(std::move(services))),
      prompter_(prompter),
      bridge_(std::shared_ptr<Bridge>(new Bridge, [](Bridge* bridge) { bridge->deleteLater(); })),
      play_(services_, bridge_),
      account_(services_, bridge_),
      servers_(services_, bridge_) {
    setWindowFlag(Qt::FramelessWindowHint);
    setWindowTitle("KORVA Launcher");
    setWindowIcon(korva_app_icon());
    const char* private_ui = std::getenv("KORVA_PRIVATE_UI");
    // Any value other than exactly "0", including an unset variable, selects the private
    // presentation.
    private_ui_ = !(private_ui && std::string(private_ui) == "0");
    presentation_ = private_ui_ ? private_presentation() : plain_presentation();
    configure_window_for_screen();
    config_ = app::load_config(services_->config_file);
    storage_root_ = app::configured_storage_root(config_, services_->app_data_dir);
    open_instance_store();
    // The first server of the first project that has any servers becomes the initial world.
    for (const app::Project& project : services_->projects)
        if (!current_server_ && !project.servers.empty()) current_server_ = &project.servers.front();
    connect_bridge();
    // Access starts from play::initial_build_access and is replaced when build_access_ready
    // arrives.
    build_access_ = play::initial_build_access();
}

Launcher::~Launcher() {
    // The instances page works on the store this window owns: it goes before the store does.
    delete ui.instances_page;
}

void Launcher::open_instance_store() {
    try {
        // A failure leaves instance_service_ empty and keeps the reason as text instead of ending
        // construction.
        instance_service_ = std::make_unique<instances::InstanceService>(storage_root_ / app::USER_INSTANCES_DIR);
    } catch (const std::exception& error) {
        // The window starts all the same: the library says why it is missing.
        instance_store_problem_ = "Папка собственных сборок недоступна: " + QString::fromUtf8(error.what());
    }
}

int Launcher::backup_retention() const {
    return instances::configured_backup_retention(config_);
}

// The widgets are built and styled before the background work starts, because the answers from
// that work update those widgets.
void Launcher::initialize() {
    build();
    style();
    show_catalog();
    show_as_plain_text(this);
    servers_.check_all();
    account_.restore();
    account_.request_build_access();
    // The Java probe starts a JVM: it waits until the window is up rather than compete with the
    // first frame for the processor.
    QTimer::singleShot(JAVA_PROBE_DELAY, this, [this] { refresh_java_label(); });
}

void Launcher::build() {
    presentation_->build(*this);
}

void Launcher::style() {
    setStyleSheet(presentation_->style_sheet());
}

void Launcher::refresh_java_label() {
    // The shared Bridge and the Java path are copied into the task, so the worker uses its own
    // copies and never reads config_ or this.
    std::shared_ptr<Bridge> bridge = bridge_;
    std::string java = core::string_or(config_, "java_path");
    play::start_background([bridge, java] { emit bridge->java_label(qs(app::detect_java_label(java))); });
}

void Launcher::connect_bridge() {
    Bridge* b = bridge_.get();
    // Every connection is explicitly queued, so handlers run on the window thread in emission
    // order whatever thread emits.
    const auto queued = Qt::QueuedConnection;
    connect(
        b, &Bridge::status, this, [this](const QString& t) { set_status(t); }, queued);
    connect(
        b, &Bridge::progress, this, [this](qint64 d, qint64 t) { progress(d, t); }, queued);
    connect(
        b, &Bridge::finished, this, [this](qint64 pid) { launched(pid); }, queued);
    connect(
        b, &Bridge::game_exited, this, [this](int code) { game_exited(code); }, queued);
    connect(
        b, &Bridge::failed, this, [this](const QString& m) { failed(m); }, queued);
    connect(
        b, &Bridge::server_checked, this,
        [this](const QString& id, bool ok, qint64 players, qint64 maximum) {
            server_checked(id, ok, players, maximum);
        },
        queued);
    connect(
        b, &Bridge::account_ready, this, [this](const MaybeProfile& p) { account_ready(p); }, queued);
    connect(
        b, &Bridge::account_failed, this, [this](const QString& m) { account_failed(m); }, queued);
    connect(
        b, &Bridge::repair_done, this, [this](const QString& m) { repair_done(m); }, queued);
    connect(
        b, &Bridge::build_access_ready, this, [this](const core::Json& a) { build_access_ready(a); }, queued);
    connect(
        b, &Bridge::installed_build, this,
        [this](const QString& id, const QString& text) {
            // The text is applied only if it is for the world currently selected, since the read
            // can finish after the selection has changed.
            if (ui.footer_build && current_server_ && qs(current_server_->id) == id) ui.footer_build->setText(text);
        },
        queued);
    connect(b, &Bridge::optional_mods_loaded, this, &Launcher::apply_optional_mods, queued);
    connect(
        b, &Bridge::warning, this,
        [this](const QString& title, const QString& m) { prompter().message(this, MessageKind::warning, title, m); },
        queued);
    connect(
        b, &Bridge::java_label, this,
        [this](const QString& label) {
            if (ui.footer_java) ui.footer_java->setText(label);
        },
        queued);
}

const app::ServerProfile* Launcher::running_world() const {
    // A launch world counts as running only while a game process also exists.
    if (!play_.launch_world_id() || !game_process()) return nullptr;
    return world_by_id(*play_.launch_world_id());
}

const app::ServerProfile* Launcher::launch_world() const {
    return play_.launch_world_id() ? world_by_id(*play_.launch_world_id()) : nullptr;
}

const app::ServerProfile* Launcher::operation_world() const {
    std::optional<std::string> id = play_.operation_world_id();
    return id ? world_by_id(*id) : nullptr;
}

// A linear search over every project. On duplicate ids the first match wins, and the returned
// pointer points into services_->projects.
const app::ServerProfile* Launcher::world_by_id(const std::string& id) const {
    for (const app::Project& project : services_->projects)
        for (const app::ServerProfile& server : project.servers)
            if (server.id == id) return &server;
    return nullptr;
}

fs::path Launcher::instance_dir_for(const app::ServerProfile& server) const {
    return app::instance_dir_for(storage_root_, services_->projects, server);
}

void Launcher::save_config() {
    app::atomic_write(services_->config_file, config_);
}

// Saves after a change and turns a write failure into a warning instead of an exception.
void Launcher::config_changed() {
    try {
        save_config();
    } catch (const std::exception& error) {
        report_error("KORVA Launcher", error);
    }
}

void Launcher::report_error(const QString& title, const std::exception& error) {
    prompter().message(this, MessageKind::warning, title, QString::fromUtf8(error.what()));
}

// ---- play ----

void Launcher::play() {
    // Gathers everything check_play decides from. Access is null when no world is selected or the
    // access map has no entry for that world.
    play::PlayContext context;
    context.launch_busy = play_.busy();
    std::optional<launch::GameProcess> process = game_process();
    context.has_game = process.has_value();
    context.game_running = process && process->running();
    context.world = current_server_;
    context.signed_in = account_profile().has_value();
    context.access = current_server_ ? play::access_entry(build_access_, current_server_->id) : nullptr;
    context.memory_mb = play::configured_memory(config_);
    const play::PlayDecision decision = play::check_play(context);
    switch (decision.action) {
        case play::PlayAction::ignore:
            return;
        case play::PlayAction::stop_game:
            stop_game();
            return;
        // The warning is shown first, and then the sign-in flow starts.
        case play::PlayAction::sign_in:
            prompter().message(this, MessageKind::warning, qs(decision.title), qs(decision.text));
            login_account();
            return;
        case play::PlayAction::refuse:
            prompter().message(
                this, decision.kind == play::RefusalKind::warning ? MessageKind::warning : MessageKind::information,
                qs(decision.title), qs(decision.text));
            return;
        case play::PlayAction::start:
            break;
    }
    // Only the start action reaches this point.
    start_launch_ui();
    start_world_launch(*current_server_);
}

// Updates both the full window's controls and the catalog view's controls. Each pointer may be
// null when that view was not built.
void Launcher::start_launch_ui() {
    const QString text = "Подготовка запуска…";
    if (ui.play) ui.play->setEnabled(false);
    if (ui.progress) ui.progress->show();
    if (ui.status) ui.status->setText(text);
    set_play_button(ui.catalog_play, PlayLabel::preparing, false);
    if (ui.catalog_progress) ui.catalog_progress->show();
    if (ui.catalog_status) ui.catalog_status->setText(text);
}

void Launcher::start_world_launch(const app::ServerProfile& world) {
    play::WorldLaunchJob job;
    job.world = world;
    job.profile = account_profile();
    job.memory_mb = play::configured_memory(config_);
    job.auto_join = play::configured_flag(config_, "auto_join", true);
    job.java_path = core::string_or(config_, "java_path");
    try {
        // If the instance directory cannot be resolved, the launch ends through failed, which
        // resets the buttons and shows the reason.
        job.game_dir = instance_dir_for(world);
    } catch (const std::exception& error) {
        failed(QString::fromUtf8(error.what()));
        return;
    }
    job.storage_root = storage_root_;
    try {
        // A false return means no launch began, so the buttons go back to idle without a message.
        if (!play_.start_world_launch(job)) reset_play();
    } catch (const std::exception& error) {
        failed(QString::fromUtf8(error.what()));
    }
}

void Launcher::launched(qint64 pid) {
    play_.game_started();
    set_status("Игра запущена • PID " + QString::number(pid));
    if (ui.play) {
        ui.play->setEnabled(true);
        // While the game runs, the play button acts as a stop button.
        ui.play->setText("■  ОСТАНОВИТЬ");
    }
    set_play_button(ui.catalog_play, PlayLabel::running, true);
    if (ui.catalog_progress) ui.catalog_progress->hide();
    refresh_footer_build();  // the installation before the start may have changed the build
}

void Launcher::stop_game() {
    // When there is nothing to stop, the play state is just reset. Otherwise the buttons stay
    // disabled until game_exited arrives.
    if (!play_.stop_game()) {
        reset_play();
        return;
    }
    if (ui.play) ui.play->setEnabled(false);
    set_play_button(ui.catalog_play, PlayLabel::stopping, false);
    set_status("Останавливаю Minecraft…");
}

void Launcher::game_exited(int code) {
    // Both values are taken before reset_play resets the play panel.
    const bool stopped = play_.stop_requested();
    const fs::path log = play_.game_log();
    reset_play();
    // A user's stop is reported as such whatever the exit code. Only an unrequested non-zero exit
    // shows the error box with the log path.
    if (stopped) {
        set_status("Minecraft остановлен пользователем");
    } else if (code == 0) {
        set_status("Готов к запуску");
    } else {
        set_status("Minecraft завершился с ошибкой • код " + QString::number(code));
        prompter().message(this, MessageKind::critical, "KORVA Launcher",
                           "Minecraft завершился с ошибкой.\nЛог: " + QString::fromStdString(log.string()));
    }
}

void Launcher::failed(const QString& text) {
    reset_play();
    refresh_footer_build();  // an installation may have ended part way
    prompter().message(this, MessageKind::critical, "KORVA Launcher", text);
}

void Launcher::reset_play() {
    play_.reset();
    // When the selected world's access entry does not allow play, the play button is disabled and
    // the catalog button shows the refused label.
    const core::Json* entry = current_server_ ? play::access_entry(build_access_, current_server_->id) : nullptr;
    const bool allowed = play::access_allowed(entry);
    if (ui.play) ui.play->setEnabled(allowed);
    if (ui.progress) ui.progress->hide();
    set_play_button(ui.catalog_play, allowed ? PlayLabel::play : PlayLabel::refused, allowed);
    if (ui.catalog_progress) ui.catalog_progress->hide();
}

void Launcher::set_play_button(QPushButton* button, PlayLabel label, bool enabled) {
    // Tolerates a view that was not built.
    if (!button) return;
    button->setEnabled(enabled);
    presentation_->show_play_label(*button, label);
}

void Launcher::set_status(const QString& text) {
    if (ui.status) ui.status->setText(text);
    if (ui.catalog_status) ui.catalog_status->setText(text);
}

void Launcher::progress(qint64 done, qint64 total) {
    // scaled_progress converts the 64-bit counts into the int maximum and value that a
    // QProgressBar takes. Every bar that exists gets the same pair.
    const auto [maximum, value] = scaled_progress(done, total);
    for (QProgressBar* bar : {ui.progress, ui.catalog_progress}) {
        if (!bar) continue;
        bar->setMaximum(maximum);
        bar->setValue(value);
    }
}

}  // namespace korva::ui
