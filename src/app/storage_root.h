#pragma once
// The storage root of the game directories (`instances` and `user-instances`) and the check of
// one the player chooses.

#include <filesystem>

#include "core/json.h"

namespace korva::app {

// Checks and prepares a storage root: absolute, on an available disk, under the path policy,
// created, with the safety margin free, writable (proved by a probe file that is removed again),
// holding `instances` and `user-instances`. Answers the root. Throws ValueError or
// FileSystemError with the message for the player, or the path policy's own.
std::filesystem::path validate_storage(const std::filesystem::path& value);

// The configured `install_root`, or `app_data` without one, made absolute with links resolved
// where it exists.
std::filesystem::path configured_storage_root(const core::Json& config, const std::filesystem::path& app_data);

// The folder of the player's own instances under a storage root.
inline constexpr const char* USER_INSTANCES_DIR = "user-instances";

}  // namespace korva::app
