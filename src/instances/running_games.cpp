/*
 * Keeps a process-wide count of running games per folder under one mutex; RunningGame raises the
 * count for its lifetime and game_running asks whether any count for a folder remains.
 */
#include "instances/running_games.h"

#include <map>
#include <mutex>

#include "core/errors.h"

namespace korva::instances {

namespace fs = std::filesystem;

namespace {

std::mutex running_mutex;
std::map<fs::path, int> running;  // a folder may run twice when the player starts it again

fs::path key(const fs::path& directory) {
    // Lexical normalization only, so "a/./b" and "a/b" match but links are not resolved.
    return directory.lexically_normal();
}

}  // namespace

RunningGame::RunningGame(fs::path directory) : directory_(key(directory)) {
    std::lock_guard lock(running_mutex);
    ++running[directory_];
}

RunningGame::~RunningGame() {
    std::lock_guard lock(running_mutex);
    if (--running[directory_] <= 0) running.erase(directory_);
}

bool game_running(const fs::path& directory) {
    std::lock_guard lock(running_mutex);
    return running.contains(key(directory));
}

void ensure_not_running(const fs::path& directory) {
    if (game_running(directory)) throw ValueError("Игра этой сборки запущена: закройте её и повторите");
}

}  // namespace korva::instances
