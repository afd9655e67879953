#pragma once
// The check of a storage root the player chooses for the game directories.

#include <filesystem>

namespace korva::app {

// Checks and prepares a storage root: absolute, on an available disk, under the path policy,
// created, with the safety margin free, writable (proved by a probe file that is removed again),
// holding `instances` and `user-instances`. Answers the root. Throws ValueError or
// FileSystemError with the message for the player, or the path policy's own.
std::filesystem::path validate_storage(const std::filesystem::path& value);

}  // namespace korva::app
