#pragma once
// Starting the game for a player: the name and memory checks, the Java the version needs, the
// game version and mod loader installed into the game directory, the command line, and the game
// process with its output in .korva-launcher/logs/minecraft-launch.log. One MinecraftLauncher
// serves one launch on a worker thread; the process it answers outlives it.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/transport_options.h"
#include "launch/child_environment.h"
#include "launch/game_installer.h"
#include "launch/game_process.h"
#include "launch/launch_log.h"
#include "launch/loader_installer.h"

namespace korva::launch {

inline constexpr std::string_view NEOFORGE_VERSION = "21.1.235";
inline constexpr std::string_view GAME_LOG = ".korva-launcher/logs/minecraft-launch.log";

// True when the whole value is 3 to 16 of A-Z, a-z, 0-9 and "_".
bool valid_username(std::string_view value);

// The UUID the game gives an offline player of that name (name-based, version 3), canonical form.
std::string offline_uuid(std::string_view username);

// The command as the launch log shows it: the access token and client id replaced by
// "<access-token>", a game ticket property by "-Dkorva.gameTicket=<redacted>".
std::string redacted_command(const std::vector<std::string>& command);

using LaunchProgress = std::function<void(std::int64_t done, std::int64_t total)>;

struct LaunchRequest {
    std::string version;
    std::string username;
    std::int64_t memory_mb = 0;  // maximum heap
    std::string server;          // "host[:port]" to join at start
    std::string loader = "neoforge";
    std::string loader_version = std::string(NEOFORGE_VERSION);
    std::string java_path;  // the player's Java; discovery when empty
    std::int64_t min_memory_mb = 1024;
    std::vector<std::string> jvm_args;
    std::string game_ticket;  // reaches the game only through its environment
    std::int64_t java_required_major = 0;
    std::int64_t resolution_width = 0;  // 0 and 0: the game's own window size
    std::int64_t resolution_height = 0;
};

class MinecraftLauncher {
public:
    MinecraftLauncher(std::filesystem::path game_dir, LaunchLog log = {}, LaunchProgress progress = {},
                      core::TransportOptions transport = {});

    // Checks the request, installs what the launch needs and starts the game. Every refusal is
    // raised with its message before anything is downloaded or written.
    GameProcess launch(const LaunchRequest& request);

    // Installs a game version and answers its metadata (the Java it needs is checked first).
    core::Json install(const std::string& version);

    // The id of the installed loader version the game starts with, installing it when missing.
    std::string ensure_fabric(const std::string& minecraft_version, const std::string& loader_version);
    std::string ensure_forge(const std::string& minecraft_version, const std::string& loader_version);
    std::string ensure_neoforge(const std::string& minecraft_version,
                                const std::string& neoforge_version = std::string(NEOFORGE_VERSION));

    const std::filesystem::path& game_dir() const { return game_dir_; }
    // Requests opened for this launcher's installations so far.
    std::int64_t requests() const { return installer_.downloader().requests(); }

private:
    std::filesystem::path java(bool windowed = false, const std::string& preferred = "");
    InstallCallbacks callbacks();
    template <class Operation>
    auto with_player_java(Operation&& operation);
    bool installed(const std::string& id) const;
    ProcessorRuntime processor_runtime(const std::filesystem::path& java) const;

    std::filesystem::path game_dir_;
    LaunchLog log_;
    LaunchProgress progress_;
    GameInstaller installer_;
    std::int64_t maximum_ = 1;
    std::int64_t current_ = 0;
    std::string preferred_java_;
    int required_java_ = 21;
};

}  // namespace korva::launch
