/*
 * Runs world launches, own-instance launches and repairs on the launch lock's threads, and records
 * what the window needs about them. Each job gets LaunchEvents whose callbacks emit the Bridge's
 * signals. The started callback also stores the game process in a GameSlot shared with the window
 * under its mutex, which game_process, stop_game and reset then read or clear. Each start_* method
 * checks busy() first and sets the world ids before the lock starts the job.
 */
#include "ui/core/play_controller.h"

#include "ui/core/bridge.h"
#include "ui/core/qt_text.h"

namespace korva::ui {

namespace fs = std::filesystem;

PlayController::PlayController(std::shared_ptr<const play::LauncherServices> services, std::shared_ptr<Bridge> bridge)
    : services_(std::move(services)), bridge_(std::move(bridge)) {}

// Returns a copy under the slot's mutex, because the started callback writes the process from a
// job thread.
std::optional<launch::GameProcess> PlayController::game_process() const {
    std::lock_guard lock(game_->mutex);
    return game_->process;
}

std::optional<std::string> PlayController::operation_world_id() const {
    // The stored id is only reported while the lock is held, so an id left over from a finished
    // job reads as none without being cleared.
    if (!busy()) return std::nullopt;
    return operation_world_id_;
}

bool PlayController::world_busy(const std::string& world_id) const {
    // Example: once a world launch's job ends, the lock is free and the operation id is none, but
    // launch_world_id_ still names the world, so the world stays busy while its game runs.
    if (operation_world_id() == world_id) return true;
    return launch_world_id_ == world_id && game_running();
}

bool PlayController::game_running() const {
    std::optional<launch::GameProcess> process = game_process();
    return process && process->running();
}

play::LaunchEvents PlayController::events() const {
    // The callbacks capture copies of the shared pointers, so the bridge and the slot stay alive
    // as long as a job holds its events.
    std::shared_ptr<Bridge> bridge = bridge_;
    std::shared_ptr<GameSlot> game = game_;
    play::LaunchEvents events;
    events.status = [bridge](const std::string& line) { emit bridge->status(qs(line)); };
    events.progress = [bridge](std::int64_t done, std::int64_t total) { emit bridge->progress(done, total); };
    events.progress_event = [bridge](const delivery::DownloadProgress& event) { emit bridge->updater_progress(event); };
    // The slot is filled before finished is emitted, so anything that reacts to the signal and
    // reads game_process finds the process.
    events.started = [bridge, game](const launch::GameProcess& process) {
        {
            std::lock_guard lock(game->mutex);
            game->process = process;
        }
        emit bridge->finished(process.pid());
    };
    events.exited = [bridge](int code) { emit bridge->game_exited(code); };
    return events;
}

bool PlayController::start(std::function<void()> work) {
    std::shared_ptr<Bridge> bridge = bridge_;
    // Only std::exception failures are caught; each one reaches the window as the Bridge's failed
    // signal with its message.
    return lock_.start([work = std::move(work), bridge] {
        try {
            work();
        } catch (const std::exception& error) {
            emit bridge->failed(QString::fromUtf8(error.what()));
        }
    });
}

bool PlayController::start_world_launch(const play::WorldLaunchJob& job) {
    if (busy()) return false;
    // A new world launch starts with no stop request left over from the previous game.
    stop_requested_ = false;
    launch_world_id_ = job.world.id;
    operation_world_id_ = job.world.id;
    return start([job, services = services_, events = events()] { play::run_world_launch(job, *services, events); });
}

bool PlayController::start_user_instance(const play::UserInstanceJob& job) {
    if (busy()) return false;
    // Only a launch in "normal" mode becomes the remembered own instance; other modes leave the
    // earlier id in place.
    if (job.mode == "normal") current_user_instance_id_ = job.instance_id;
    launch_world_id_.reset();  // an own instance is no world of the catalog
    operation_world_id_.reset();
    return start(
        [job, services = services_, events = events()] { play::run_user_instance_launch(job, *services, events); });
}

bool PlayController::start_repair(const app::ServerProfile& world, const fs::path& game_dir,
                                  const fs::path& storage_root, play::SizeFormatter size) {
    if (busy()) return false;
    launch_world_id_.reset();  // a repair runs no world's game
    operation_world_id_ = world.id;
    // Repair goes to the lock directly rather than through start(); the message run_repair returns
    // is emitted as repair_done.
    return lock_.start([bridge = bridge_, services = services_, events = events(), world, game_dir, storage_root,
                        size = std::move(size)] {
        std::string message = play::run_repair(world, game_dir, storage_root, *services, events.status, events.progress,
                                               events.progress_event, size);
        emit bridge->repair_done(qs(message));
    });
}

bool PlayController::stop_game() {
    std::optional<launch::GameProcess> process = game_process();
    if (!process || !process->running()) return false;
    stop_requested_ = true;
    // The stop runs on a background thread so the window thread does not wait for the game to end;
    // its errors arrive as a warning.
    play::start_background([process = *process, bridge = bridge_] {
        try {
            process.stop();  // the game and everything it started
        } catch (const std::exception& error) {
            emit bridge->warning("KORVA Launcher", QString::fromUtf8(error.what()));
        }
    });
    return true;
}

void PlayController::game_started() {
    // The log path is kept only when a process has been recorded; otherwise the previous one
    // stays.
    if (std::optional<launch::GameProcess> process = game_process()) game_log_ = process->log_path();
}

// Clearing the slot makes game_running false, so world_busy stops counting the launch world.
void PlayController::reset() {
    {
        std::lock_guard lock(game_->mutex);
        game_->process.reset();
    }
    stop_requested_ = false;
}

}  // namespace korva::ui
