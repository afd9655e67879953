#pragma once
// The pack state `pack.json`: what the launcher installed into a game directory. Both forms
// (archive and file) are read through here and checked on every read, so a damaged or planted
// state can never steer a write or a deletion outside the managed roots.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/json.h"
#include "delivery/manifest.h"

namespace korva::delivery {

// Throws ValueError "Invalid pack state", "Invalid managed inventory", "Invalid optional
// inventory", "Invalid optional mod filename", or the path errors of validate_paths.
void validate_pack_state(const core::Json& state, const std::filesystem::path& game_dir);

// The checked pack state; an empty object when there is none. A file that is not JSON throws
// the parser's ValueError.
core::Json read_pack_state(const std::filesystem::path& game_dir);

// The pack state without throwing for a file that is unreadable or not JSON (nothing then); a
// structurally invalid state still throws its check's error.
std::optional<core::Json> read_pack_state_leniently(const std::filesystem::path& game_dir);

// The installed release version; empty when there is none or pack.json cannot be read.
std::string installed_version(const std::filesystem::path& game_dir);

// "managed_files" of a checked state, path and SHA-256, in stored order.
std::vector<std::pair<std::string, std::string>> managed_files(const core::Json& state);

// A list of text of a checked state ("preserved_files", "optional_mods"); empty when absent.
std::vector<std::string> text_list(const core::Json& state, std::string_view key);

// The pack state a completed file sync of `release` leaves: `installed` are the wanted entries in
// manifest order, `synced_at` the Unix time of the sync.
core::Json file_form_state(const PackRelease& release, const std::vector<const PackFile*>& installed,
                           std::int64_t synced_at);

}  // namespace korva::delivery
