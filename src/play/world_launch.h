#pragma once
// The work behind a press on play, on a worker thread: live access, the world's pack brought up
// to date (built-in archive or manifest, with the offline rule), the server list entry, the
// ticket, the game started and waited for. It reports through callbacks and throws
// the message of any failure for the caller to send on.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/catalog.h"
#include "core/json.h"
#include "launch/game_process.h"
#include "play/services.h"
#include "services/account_client.h"

namespace korva::play {

inline constexpr const char* OFFLINE_STATUS = "Сервер обновлений недоступен — запускаю последнюю проверенную сборку";
inline constexpr const char* OFFLINE_DAMAGED_TEXT =
    "Не удалось подключиться к серверу обновлений, а локальная сборка не прошла проверку";

struct LaunchEvents {
    std::function<void(const std::string&)> status;
    ProgressFunction progress;
    ProgressEventFunction progress_event;
    // The game has started; the caller keeps the process and tells the window.
    std::function<void(const launch::GameProcess&)> started;
    std::function<void(int code)> exited;
};

struct WorldLaunchJob {
    app::ServerProfile world;
    std::optional<services::KorvaProfile> profile;
    std::filesystem::path game_dir;
    // Where an older installation of the world may wait to be moved into place; none when empty.
    std::filesystem::path storage_root;
    std::int64_t memory_mb = 4096;
    bool auto_join = true;
    std::string java_path;
};

void run_world_launch(const WorldLaunchJob& job, const LauncherServices& services, const LaunchEvents& events);

// True for the failures of a manifest fetch that mean the update service is out of reach
// (connection refused, time-out, unknown host, any I/O error), after which the last verified
// build may be launched.
bool is_unreachable_error(const std::exception& error);

// The type name that the launch log gives a failure ("UrlError", "TimeoutError", ...).
std::string error_type_name(const std::exception& error);

// The loader version a launch asks for: the given one; without one, NeoForge's pinned default for
// NeoForge, and for every other loader nothing, so the Fabric or Forge installer takes its newest.
std::string launch_loader_version(const std::string& loader, const std::string& version);

}  // namespace korva::play
