#pragma once
// The window's side of the play flow: the launch lock, the running game and the jobs that start
// under the lock, with what the window needs to remember about them (the launch world, a stop the
// player asked for, the game's log, the own instance last launched). Jobs report through the
// Bridge; their failures arrive as its `failed` signal. No widgets: the window shows the states.

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/catalog.h"
#include "launch/game_process.h"
#include "play/launch_lock.h"
#include "play/repair.h"
#include "play/services.h"
#include "play/user_instance_launch.h"
#include "play/world_launch.h"

namespace korva::ui {

class Bridge;

class PlayController {
public:
    PlayController(std::shared_ptr<const play::LauncherServices> services, std::shared_ptr<Bridge> bridge);

    bool busy() const { return lock_.busy(); }
    std::optional<launch::GameProcess> game_process() const;
    bool game_running() const;
    // The id of the world the current or last world launch started; none after a repair or an
    // own-instance launch.
    const std::optional<std::string>& launch_world_id() const { return launch_world_id_; }
    // The world whose launch or repair holds the lock now; none while the lock is free or an own
    // instance holds it.
    std::optional<std::string> operation_world_id() const;
    // Whether this window works on the world now: a launch or repair of it holds the lock, or the
    // game its last launch started still runs.
    bool world_busy(const std::string& world_id) const;
    const std::string& current_user_instance_id() const { return current_user_instance_id_; }
    bool stop_requested() const { return stop_requested_; }
    const std::filesystem::path& game_log() const { return game_log_; }

    // Each starts its job under the launch lock and answers false, starting nothing, when the lock
    // is taken. When no thread can start, the lock is cleared and the error thrown.
    bool start_world_launch(const play::WorldLaunchJob& job);
    bool start_user_instance(const play::UserInstanceJob& job);
    // The summary or the failure arrives as the Bridge's `repair_done`.
    bool start_repair(const app::ServerProfile& world, const std::filesystem::path& game_dir,
                      const std::filesystem::path& storage_root, play::SizeFormatter size);

    // Asks the running game to stop, on a worker; false when no game runs.
    bool stop_game();
    // The game of the last launch has started: its log is kept for the exit report.
    void game_started();
    // The end of any launch: the game and the stop request are forgotten.
    void reset();

private:
    // What the jobs share with the window; kept alive by the jobs themselves.
    struct GameSlot {
        mutable std::mutex mutex;
        std::optional<launch::GameProcess> process;
    };

    play::LaunchEvents events() const;
    // Runs `work` under the lock, its failures sent as `failed`.
    bool start(std::function<void()> work);

    std::shared_ptr<const play::LauncherServices> services_;
    std::shared_ptr<Bridge> bridge_;
    std::shared_ptr<GameSlot> game_ = std::make_shared<GameSlot>();
    play::LaunchLock lock_;
    bool stop_requested_ = false;
    std::optional<std::string> launch_world_id_;
    std::optional<std::string> operation_world_id_;
    std::string current_user_instance_id_;
    std::filesystem::path game_log_;
};

}  // namespace korva::ui
