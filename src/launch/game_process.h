#pragma once
// The running game as the window sees it: one handle that any thread may hold, to wait for the
// game, ask whether it still runs, or stop it with everything it started.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "core/process.h"

namespace korva::launch {

// How long a game asked to end may take before it is killed.
inline constexpr std::chrono::milliseconds STOP_GRACE{10'000};

class GameProcess {
public:
    // `log` is the file the game's output is appended to.
    GameProcess(core::Process process, std::filesystem::path log);

    std::int64_t pid() const;
    bool running() const;
    // The exit code once the game has ended, or nothing when it still runs after `timeout`.
    std::optional<int> wait_for(std::chrono::milliseconds timeout) const;
    int wait() const;
    // Asks the game to end, so it can save the world it has open, and stops it with every
    // process it started when it is still running after `grace` (or cannot be asked). A game
    // that has ended is left alone.
    void stop(std::chrono::milliseconds grace = STOP_GRACE) const;
    const std::filesystem::path& log_path() const { return log_; }

private:
    // Shared: copies handed to other threads refer to the one game.
    std::shared_ptr<core::Process> process_;
    std::filesystem::path log_;
};

}  // namespace korva::launch
