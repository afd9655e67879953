#pragma once
// The Fabric loader, installed from Fabric's metadata service: a launcher profile that inherits
// from the game version and names the loader's libraries by Maven coordinate.

#include <string>
#include <string_view>

#include "launch/game_installer.h"

namespace korva::launch {

inline constexpr std::string_view FABRIC_META_URL = "https://meta.fabricmc.net/v2/versions/loader/";
inline constexpr std::int64_t MAX_FABRIC_METADATA_BYTES = 4 * 1024 * 1024;

// "fabric-loader-<loader>-<game>": the version id an installation of this loader creates. Throws
// ValueError for a game or loader version that cannot be part of a file name or a URL path.
std::string fabric_version_id(std::string_view game_version, std::string_view loader_version);

// Installs the game version, then the loader's libraries, then the profile as the loader version's
// metadata (last, so its presence means the loader is complete). An empty loader version takes
// the newest stable loader the service lists for the game version. Answers the installed id.
std::string install_fabric(GameInstaller& installer, const std::string& game_version, std::string loader_version,
                           const InstallCallbacks& callbacks);

}  // namespace korva::launch
