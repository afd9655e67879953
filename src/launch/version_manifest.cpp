/*
 * Looks up one game version in a parsed version manifest and returns its id, type, metadata URL
 * and SHA-1, but only after the URL and the digest pass the game-download checks.
 */
#include "launch/version_manifest.h"

#include "core/errors.h"
#include "launch/game_download.h"

namespace korva::launch {

using core::Json;

ManifestVersion find_manifest_version(const Json& manifest, std::string_view id) {
    const Json* versions = core::member(manifest, "versions");
    if (!versions || !versions->is_array()) throw ValueError("Invalid version manifest");
    for (const Json& entry : *versions) {
        if (core::string_or(entry, "id") != id) continue;
        // The first entry whose id matches wins, so any later duplicate is never seen, and the
        // returned id is the requested one.
        ManifestVersion version{std::string(id), core::string_or(entry, "type"), core::string_or(entry, "url"),
                                core::string_or(entry, "sha1")};
        check_game_url(version.url);
        check_sha1(version.sha1);
        return version;
    }
    throw NotFoundError("Unknown Minecraft version: " + std::string(id));
}

}  // namespace korva::launch
