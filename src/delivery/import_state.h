#pragma once
// The importer's state file IMPORT_STATE: which pack is installed, from which archive, and every
// file it installed with its size, SHA-256 and source.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "delivery/curseforge_download.h"
#include "delivery/curseforge_pack.h"

namespace korva::delivery {

// The state, or nothing when the file is missing. Throws ValueError "Invalid pack import state"
// for a file that is not a JSON object with a "files" list of records with a text "path", and
// the errors of reading it.
std::optional<core::Json> read_import_state(const std::filesystem::path& game_dir);

// Replaces the state through a temporary "pack-state-<random>.tmp" beside it.
inline constexpr std::string_view IMPORT_STATE_TEMP_PREFIX = "pack-state-";
void write_import_state(const std::filesystem::path& game_dir, const core::Json& state);

struct ImportFacts {
    std::string pack_id;
    PackInfo info;
    std::string version;
    std::string archive_sha256;
    std::int64_t now = 0;  // Unix seconds
};

core::Json import_state(const ImportFacts& facts, const std::vector<ImportedFile>& files);

// The "path" of every record.
std::vector<std::string> recorded_paths(const core::Json& state);

}  // namespace korva::delivery
