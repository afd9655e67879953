#pragma once
// Mojang's list of game versions: where each version's metadata lies and its SHA-1.

#include <string>
#include <string_view>

#include "core/json.h"

namespace korva::launch {

inline constexpr std::string_view VERSION_MANIFEST_URL =
    "https://piston-meta.mojang.com/mc/game/version_manifest_v2.json";
inline constexpr std::int64_t MAX_VERSION_MANIFEST_BYTES = 16 * 1024 * 1024;

struct ManifestVersion {
    std::string id;
    std::string type;
    std::string url;
    std::string sha1;

    bool operator==(const ManifestVersion&) const = default;
};

// The entry of `id` in a parsed manifest. Throws NotFoundError "Unknown Minecraft version: <id>"
// when it is not listed, ValueError for an entry with a bad URL or digest.
ManifestVersion find_manifest_version(const core::Json& manifest, std::string_view id);

}  // namespace korva::launch
