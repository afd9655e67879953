#include "launch/game_process.h"

#include "core/errors.h"

namespace korva::launch {

GameProcess::GameProcess(core::Process process, std::filesystem::path log)
    : process_(std::make_shared<core::Process>(std::move(process))), log_(std::move(log)) {}

std::int64_t GameProcess::pid() const {
    return process_->pid();
}

bool GameProcess::running() const {
    return !process_->wait_for(std::chrono::milliseconds(0)).has_value();
}

std::optional<int> GameProcess::wait_for(std::chrono::milliseconds timeout) const {
    return process_->wait_for(timeout);
}

int GameProcess::wait() const {
    return process_->wait();
}

void GameProcess::stop(std::chrono::milliseconds grace) const {
    try {
        process_->terminate();
        if (process_->wait_for(grace)) return;
    } catch (const Error&) {
        // Not asked, or not ended in time: killed below.
    }
    try {
        process_->kill_tree();
    } catch (const Error&) {
        // Nothing more can be done; the worker's wait reports whatever happens to the game.
    }
}

}  // namespace korva::launch
