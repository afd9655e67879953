#pragma once
// The instances whose game this launcher is running now, by folder. Moving, deleting or changing
// the mods of an instance under its running game would lose that session's saves, so those
// operations ask here first.

#include <filesystem>

namespace korva::instances {

// Marks the instance at `directory` as running for the lifetime of this object.
class RunningGame {
public:
    explicit RunningGame(std::filesystem::path directory);
    RunningGame(const RunningGame&) = delete;
    RunningGame& operator=(const RunningGame&) = delete;
    ~RunningGame();

private:
    std::filesystem::path directory_;
};

bool game_running(const std::filesystem::path& directory);

// Throws ValueError "Игра этой сборки запущена: закройте её и повторите" while it runs.
void ensure_not_running(const std::filesystem::path& directory);

}  // namespace korva::instances
