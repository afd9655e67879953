#pragma once
// A CurseForge-format pack archive: a ZIP with "manifest.json" at its top (game version, mod
// loaders, file references) and an overrides folder copied into the game directory.

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>

#include "core/json.h"

namespace korva::delivery {

struct PackInfo {
    std::string name;
    std::string minecraft_version;
    std::string loader;  // lower case
    std::string loader_version;
    std::int64_t recommended_memory_mb = 0;
    std::int64_t mod_count = 0;
    std::string overrides;

    bool operator==(const PackInfo&) const = default;
};

// The recommended memory of a pack whose manifest states none.
std::int64_t default_recommended_memory(std::string_view loader);

// The normalised name of an archive member: backslashes as "/", trailing "/" removed.
std::string member_name(std::string_view raw);

// Reads and checks an archive: validate_archive, every member name through relative_parts, then
// the manifest. Answers the pack's facts and the manifest object. Throws those checks' errors,
// "Archive cannot be read", and ValueError "Pack archive has no manifest.json" or "Invalid pack
// manifest: <what>".
std::pair<PackInfo, core::Json> inspect_pack(const std::filesystem::path& archive_path);

// The lower-case hex SHA-256 of a file that lies outside the directories the launcher owns
// (a pack archive among the packaged data).
std::string archive_sha256(const std::filesystem::path& archive_path);

}  // namespace korva::delivery
