// The platform window's side of the play flow: play requests, and the flow's status texts,
// progress, updater events and results, each shown for the world it is about.

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "ui/core/qt_text.h"
#include "ui/platform/downloads_page.h"
#include "ui/platform/platform_launcher.h"
#include "ui/platform/settings_page.h"
#include "ui/platform/status_bar.h"
#include "ui/platform/world_page.h"
#include "ui/platform/world_rail.h"

namespace korva::ui::platform {

namespace {

// The play label a status text of the flow names, if any.
QString marker_label(const QString& text) {
    // The text is lowercased and searched for word stems in the order listed, and the first stem
    // found wins. A status that names both a check and a download therefore gives the check label.
    // A text with no stem gives an empty string, which set_status treats as "keep the current
    // label".
    const QString lower = text.toLower();
    if (lower.contains("провер")) return "ПРОВЕРКА";
    if (lower.contains("скач")) return "СКАЧИВАНИЕ";
    if (lower.contains("устан")) return "УСТАНОВКА";
    if (lower.contains("запуск")) return "ЗАПУСК";
    return {};
}

// The play label of an updater phase; empty for a phase that names no state.
QString phase_label(const delivery::DownloadProgress& event) {
    const QString phase = qs(event.phase).toLower();
    if (phase == "download" || phase == "downloading") {
        // The byte count is multiplied by 100 before the integer division, so 512 of 2048 bytes
        // gives "25%". A total that is absent or zero falls through to the bare label instead of
        // dividing by zero.
        if (event.bytes_total && *event.bytes_total > 0)
            return "ЗАГРУЗКА · " + QString::number(event.bytes_done * 100 / *event.bytes_total) + "%";
        return "ЗАГРУЗКА";
    }
    if (phase == "verifying") return "ПРОВЕРКА ФАЙЛОВ";
    if (phase == "applying") return "УСТАНОВКА";
    if (phase == "finalizing") return "ЗАВЕРШЕНИЕ";
    if (phase == "ready") return "ИГРАТЬ";
    return {};
}

// The delay in milliseconds between checks in read_install_state_when_free while the world's
// launch lock is still held.
constexpr int LOCK_RELEASE_RETRY_MS = 150;

// What a play entry point says while a game runs: only the running world's own control stops it.
const QString GAME_RUNS_TEXT =
    "Minecraft уже запущен. Остановите игру на странице её мира, прежде чем запускать другую.";

}  // namespace

// A running game is stopped only when the press comes from the world page and the running world is
// the selected one. Any other press while a game runs only shows GAME_RUNS_TEXT and starts
// nothing.
void PlatformLauncher::request_play(bool from_world_page) {
    std::optional<launch::GameProcess> process = game_process();
    if (process && process->running()) {
        // Only the running world's own stop control stops a game.
        if (from_world_page && running_world() && running_world() == current_server()) {
            stop_game();
            refresh_play_area();
            return;
        }
        prompter().message(this, MessageKind::information, "KORVA Launcher", GAME_RUNS_TEXT);
        return;
    }
    // Busy state is read before play() so that a press during an operation already under way does
    // not restart its status, label and progress at zero.
    const bool was_busy = launch_busy();
    guarded("KORVA Launcher", [this] { play(); });
    // begin_operation does nothing when the flow has no catalog world, so launches of own
    // instances never get an Operation.
    if (!was_busy) begin_operation("Подготовка запуска…", "ПОДГОТОВКА…");
    refresh_play_area();
}

// Follows the same pattern as request_play: an operation is opened only if the repair started one,
// and the play area is redrawn either way.
void PlatformLauncher::repair_pack() {
    const bool was_busy = launch_busy();
    Launcher::repair_pack();
    if (!was_busy) begin_operation("Проверка файлов сборки…", "ПРОВЕРКА ФАЙЛОВ");
    refresh_play_area();
}

// Launching an own instance opens no Operation, so its progress is not tied to any world's play
// area.
void PlatformLauncher::request_instance_launch(const std::string& instance_id, const std::string& mode) {
    if (game_process() && game_process()->running()) {
        prompter().message(this, MessageKind::information, "KORVA Launcher", GAME_RUNS_TEXT);
        return;
    }
    guarded("KORVA Launcher", [&] { launch_user_instance(instance_id, mode); });
}

// An unknown id is ignored. Passing false means a retry can never stop a running game; it only
// shows the message.
void PlatformLauncher::retry_download(const QString& world_id) {
    const app::ServerProfile* world = world_by_id(world_id.toStdString());
    if (!world) return;
    select_server(world);
    request_play(false);
}

// Starts with zero done and zero total, so the bar stays hidden until progress reports a total.
// last_operation_world_ outlives operation_ so that the final status can still be filed under the
// world. A stored result for the same world is dropped so it does not show over the new run.
void PlatformLauncher::begin_operation(const QString& status, const QString& label) {
    const app::ServerProfile* world = operation_world();
    if (!world) return;  // nothing started, or an own instance
    operation_ = Operation{world->id, status, label, 0, 0};
    last_operation_world_ = world->id;
    if (result_status_ && result_status_->first == world->id) result_status_.reset();
}

// Returns the stored operation only while the flow still works on the same world. Reports that
// arrive after the flow has moved on, or for an own instance, get nullptr and touch no world's
// state.
PlatformLauncher::Operation* PlatformLauncher::operation_for_flow() {
    const app::ServerProfile* world = operation_world();
    if (!operation_ || !world || world->id != operation_->world_id) return nullptr;
    return &*operation_;
}

// Prefers the feed title, then the profile name, and falls back to "KORVA" when there is no
// operation or its world is no longer in the catalog.
QString PlatformLauncher::operation_name() const {
    const app::ServerProfile* world = operation_ ? world_by_id(operation_->world_id) : nullptr;
    if (!world) return "KORVA";
    const services::WorldView* view = world_view(world->id);
    return view ? qs(view->title) : qs(world->name);
}

void PlatformLauncher::set_status(const QString& text) {
    // Status texts with this prefix are storage reports, not flow statuses. Everything after the
    // first "::" is passed on, so "STORAGE::x" gives "x".
    if (text.startsWith("STORAGE::")) {
        show_storage_report(text.mid(text.indexOf("::") + 2));
        return;
    }
    downloads_->detail()->setText(text);
    if (Operation* operation = operation_for_flow()) {
        operation->status = text;
        // While a game process exists, the label set in launched() is kept, so later status lines
        // cannot replace the stop text.
        if (!game_process()) {
            if (const QString label = marker_label(text); !label.isEmpty()) operation->label = label;
        }
        if (text.toLower().contains("доступно обновление")) rail_->set_update_available(qs(operation->world_id), true);
        if (current_server() && current_server()->id == operation->world_id) refresh_play_area();
        return;
    }
    // A launch that is busy with no catalog world belongs to an own instance. Clearing
    // last_operation_world_ keeps its texts from being stored as a world's result.
    if (launch_busy() && !operation_world()) {
        last_operation_world_.clear();  // an own instance's launch: about no world of the catalog
        return;
    }
    // What an operation ended with (the game's exit, a repair's summary) stays with its world.
    if (last_operation_world_.empty()) return;
    // Only the world of the last operation keeps this text, and it is shown on the page only when
    // that world is the selected one.
    result_status_ = {last_operation_world_, text};
    if (current_server() && current_server()->id == last_operation_world_) world_page_->client_status()->setText(text);
}

// Progress without a matching operation still drives the downloads page and the status bar. Its
// status then comes from the detail label, and the world-specific rail and play area are left
// alone.
void PlatformLauncher::progress(qint64 done, qint64 total) {
    Operation* operation = operation_for_flow();
    if (operation) {
        operation->done = done;
        operation->total = total;
    }
    const QString name = operation_name();
    const QString status = operation ? operation->status : downloads_->detail()->text();
    downloads_->update_progress(name, done, total, status);
    status_bar_->set_download(name, done, total);
    const QString lower = status.toLower();
    // The downloads page opens only when the total is known and the status names downloading,
    // loading or installing. Short checks with no byte total therefore do not switch pages.
    if (total > 0 && (lower.contains("скач") || lower.contains("загруз") || lower.contains("устан")))
        open_downloads_once();
    if (!operation) return;
    rail_->set_download_progress(qs(operation->world_id), done, total);
    if (current_server() && current_server()->id == operation->world_id) refresh_play_area();
}

// Switches pages at most once per operation, and only away from the world page. end_operation
// clears the flag.
void PlatformLauncher::open_downloads_once() {
    if (download_auto_opened_ || current_page_ != "world") return;
    download_auto_opened_ = true;
    navigate("downloads", "KORVA / ЗАГРУЗКИ");
}

// The display name falls back from the feed title to the raw instance id, then to "KORVA" when the
// event carries no id.
void PlatformLauncher::updater_progress(const delivery::DownloadProgress& event) {
    const app::ServerProfile* world = world_by_id(event.instance_id);
    const services::WorldView* view = world ? world_view(world->id) : nullptr;
    const QString name = view ? qs(view->title) : !event.instance_id.empty() ? qs(event.instance_id) : "KORVA";
    downloads_->update_event(event, name);
    // The updater names its downloads by phase, whatever its status lines say.
    if (operation_ && operation_->world_id == event.instance_id &&
        (event.phase == "download" || event.phase == "downloading"))
        open_downloads_once();
    // Events with no total or a zero total skip the status bar so it never divides by zero.
    if (event.bytes_total && *event.bytes_total != 0)
        status_bar_->set_download(name, event.bytes_done, *event.bytes_total, downloads_->current_speed());
    if (const QString label = phase_label(event);
        !label.isEmpty() && operation_ && operation_->world_id == event.instance_id) {
        operation_->label = label;
        if (current_server() && current_server()->id == event.instance_id) refresh_play_area();
    }
    const QString id = qs(event.instance_id);
    if (rail_->buttons().count(id)) {
        // With no total, the rail gets max(done, 1) as its total. For example, 0 bytes done gives
        // 0 of 1 and 300 bytes gives 300 of 300, so the denominator is never zero.
        const qint64 total = event.bytes_total ? *event.bytes_total : std::max<qint64>(event.bytes_done, 1);
        rail_->set_download_progress(id, event.bytes_done, total);
    }
}

// Adds clearing of the platform's operation state and indicators to the base reset.
void PlatformLauncher::reset_play() {
    Launcher::reset_play();
    end_operation();
}

// The world id is copied before operation_ is reset, because it is still needed to clear that
// world's rail badges and to re-read its install state. last_operation_world_ is left as is, so a
// later final status can still attach to the world.
void PlatformLauncher::end_operation() {
    download_auto_opened_ = false;
    downloads_->update_progress("", 0, 0);
    status_bar_->set_download("", 0, 0);
    const std::string worked = operation_ ? operation_->world_id : std::string();
    operation_.reset();
    if (!worked.empty()) {
        rail_->set_download_progress(qs(worked), 0, 0);
        rail_->set_update_available(qs(worked), false);
        if (const app::ServerProfile* world = world_by_id(worked)) read_install_state_when_free(*world);
    }
    refresh_selection();
}

// Re-checks every LOCK_RELEASE_RETRY_MS until the world is no longer busy. The timer captures only
// the id and looks the world up again on each try. It gives up when the world has left the catalog
// or a new operation has started on it.
void PlatformLauncher::read_install_state_when_free(const app::ServerProfile& world) {
    // The operation's thread lets the launch lock go just after its last report.
    if (!world_busy(world.id)) return read_install_state(world);
    QTimer::singleShot(LOCK_RELEASE_RETRY_MS, this, [this, id = world.id] {
        if (operation_ && operation_->world_id == id) return;  // a new operation has begun
        if (const app::ServerProfile* again = world_by_id(id)) read_install_state_when_free(*again);
    });
}

// Marks the world's delivery as running on disk and switches the operation's label to the stop
// text, which set_status then keeps while the game process exists.
void PlatformLauncher::launched(qint64 pid) {
    Launcher::launched(pid);
    if (const app::ServerProfile* world = launch_world()) mark_delivery(*world, true);
    if (Operation* operation = operation_for_flow()) operation->label = "ИГРА ЗАПУЩЕНА · ОСТАНОВИТЬ";
    refresh_play_area();
}

// The world is read before Launcher::game_exited runs, so the world that ran is the one marked as
// stopped.
void PlatformLauncher::game_exited(int code) {
    const app::ServerProfile* world = launch_world();
    Launcher::game_exited(code);
    if (world) mark_delivery(*world, false);
    refresh_selection();
}

void PlatformLauncher::failed(const QString& text) {
    // The id is copied first because Launcher::failed leads to reset_play, which ends the
    // operation and clears operation_.
    const std::string worked = operation_ ? operation_->world_id : std::string();
    Launcher::failed(text);  // resets, then the error box
    downloads_->show_failure(text, qs(worked));
}

void PlatformLauncher::repair_done(const QString& message) {
    // The operation ends before the base handler, so the summary it reports reaches set_status
    // with no matching operation and is stored through last_operation_world_ as the world's
    // result.
    end_operation();
    Launcher::repair_done(message);  // the summary stays with the world as its result
    refresh_play_area();
}

}  // namespace korva::ui::platform
