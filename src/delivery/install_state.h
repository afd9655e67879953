#pragma once
// The delivery state of a world as the launcher persists it and as its windows read it: which
// step an operation is at, how far its bytes have come, and how it failed.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"

namespace korva::delivery {

// Unlike other enumerations, its values are spelled as delivery-state.json stores them.
enum class InstallState {
    NOT_INSTALLED,
    CHECKING,
    PREPARING,
    DOWNLOADING,
    VERIFYING,
    APPLYING,
    FINALIZING,
    READY,
    UPDATE_AVAILABLE,
    REPAIR_REQUIRED,
    FAILED,
    RUNNING,
};

// The stored text of a state: the member's own name.
std::string_view state_name(InstallState state);
// The state of a stored text; nothing for a text that names no state.
std::optional<InstallState> state_from_name(std::string_view name);

struct InstallSnapshot {
    InstallState state = InstallState::NOT_INSTALLED;
    std::string operation_id;
    std::string instance_id;
    std::string current_file;
    std::int64_t bytes_done = 0;
    std::optional<std::int64_t> bytes_total;
    std::string error_kind;
    std::string error;
    std::int64_t updated_at = 0;

    bool operator==(const InstallSnapshot&) const = default;
};

struct DownloadProgress {
    std::string operation_id;
    std::string instance_id;
    std::string phase;
    std::optional<std::string> current_file;
    std::int64_t bytes_done = 0;
    std::optional<std::int64_t> bytes_total;
    double sampled_at = 0;  // seconds of a monotonic clock
    int attempt = 1;

    bool operator==(const DownloadProgress&) const = default;
};

// The callbacks an update reports through: log lines, byte progress and progress events.
using LogFunction = std::function<void(const std::string&)>;
using ProgressFunction = std::function<void(std::int64_t done, std::int64_t total)>;
using ProgressEventFunction = std::function<void(const DownloadProgress&)>;

struct RepairResult {
    std::int64_t checked = 0;
    std::int64_t repaired = 0;
    std::int64_t downloaded = 0;

    bool operator==(const RepairResult&) const = default;
};

// The form of delivery-state.json.
core::Json snapshot_json(const InstallSnapshot& snapshot);
// Reads that form back. Throws ValueError for a value of the wrong kind or an unknown state.
InstallSnapshot snapshot_from_json(const core::Json& value);

}  // namespace korva::delivery
