#pragma once
// The game's assets: the index a version names and the objects it lists, stored by digest under
// assets/objects, plus the copies by name that very old versions read.

#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "launch/game_download.h"
#include "launch/verified_files.h"

namespace korva::launch {

inline constexpr std::string_view RESOURCES_URL = "https://resources.download.minecraft.net/";
inline constexpr std::int64_t MAX_ASSET_INDEX_BYTES = 64 * 1024 * 1024;

struct AssetObject {
    std::string name;  // the game's name for it, a relative path
    RemoteFile file;   // under assets/objects/<first two digits>/<digest>

    bool operator==(const AssetObject&) const = default;
};

struct AssetIndex {
    std::string id;
    bool is_virtual = false;        // copies by name under assets/virtual/<id>
    bool map_to_resources = false;  // copies by name under the game directory's resources
    std::vector<AssetObject> objects;
};

// The index file a version names in "assetIndex", or nothing when it names none. Throws
// ValueError for an index id that cannot be a file name or a bad URL or digest.
std::optional<RemoteFile> asset_index_file(const core::Json& version);

// The id under which the version's index is stored ("legacy" when it names none).
std::string asset_index_id(const core::Json& version);

// Parses an index. Every digest must be 40 lower-case hexadecimal digits; names must be safe
// relative paths when the index asks for copies by name. Throws ValueError.
AssetIndex parse_asset_index(std::string_view id, std::string_view text);

// The objects' files, one per digest.
std::vector<RemoteFile> asset_files(const AssetIndex& index);

// Makes the copies by name that a virtual or resource-mapped index asks for.
void place_named_assets(VerifiedFiles& files, const AssetIndex& index);

}  // namespace korva::launch
