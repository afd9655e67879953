#pragma once
// The installed metadata of a game version, versions/<id>/<id>.json, and the merge of a version
// that inherits from another (a loader profile over its game version) into the one document the
// command is built from.

#include <filesystem>
#include <string>
#include <string_view>

#include "core/json.h"

namespace korva::launch {

// How deep "inheritsFrom" may chain; real chains have two levels.
inline constexpr int MAX_INHERITANCE_DEPTH = 8;
inline constexpr std::int64_t MAX_VERSION_JSON_BYTES = 16 * 1024 * 1024;

// Throws ValueError "Invalid version id: <id>" unless the id can name a directory and a file on
// every platform (it becomes versions/<id>/<id>.json).
void check_version_id(std::string_view id);

// Throws ValueError "Invalid version: <text>" unless `text` is a plain version ("1.20.1",
// "0.16.10", "0.15.0+build.1"): loader versions travel in URL paths and version ids.
void check_version_text(std::string_view text);

// "versions/<id>/<id>.json", relative to the game directory.
std::string version_json_path(std::string_view id);

// The parsed metadata of an installed version, or nothing when its file is missing or is not a
// JSON object with the same id.
std::optional<core::Json> read_installed_version(const std::filesystem::path& game_dir, std::string_view id);

// The child's fields over its parent's: libraries are the child's followed by the parent's,
// the argument lists are the parent's followed by the child's, downloads are merged by kind,
// every other field the child sets replaces the parent's. The result keeps the child's id, drops "inheritsFrom", and
// names in "jar" the version whose client jar runs.
core::Json merge_versions(const core::Json& child, const core::Json& parent);

// The installed version `id` with everything it inherits merged in. Throws NotFoundError
// "Version <id> is not installed" when a link of the chain is missing, ValueError for a cycle or
// a chain deeper than MAX_INHERITANCE_DEPTH.
core::Json load_version(const std::filesystem::path& game_dir, std::string_view id);

}  // namespace korva::launch
