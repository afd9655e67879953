#pragma once
// The launcher's one adjustment of the game's own settings file, options.txt: on a first run it
// enables the default resource pack that the world's pack ships; in a game directory an earlier
// release set up, it turns off the add-on packs that release forced on. A marker then records
// that the visual options belong to the player, and the file is never touched again.

#include <array>
#include <filesystem>
#include <string_view>

#include "launch/launch_log.h"

namespace korva::launch {

inline constexpr std::string_view DEFAULT_RESOURCE_PACKS = "FreshAnimations_v1.10.4.zip";
inline constexpr std::array<std::string_view, 6> LEGACY_ADDONS = {
    "FA+All_Extensions-v1.8.1.zip", "FA+Details-v2.2.1.zip", "FA+Objects-v2.1.2.zip",
    "FA+Spiders-v2.2.zip",          "FA+Emissive-v1.6.zip",  "FA+Classic_Horses-v1.5.zip",
};

// Below the game directory.
inline constexpr std::string_view OPTIONS_FILE = "options.txt";
inline constexpr std::string_view VISUAL_OPTIONS_MARKER = ".korva-launcher/visual-options-user-owned-v1";
inline constexpr std::string_view OPTIONS_BACKUP = ".korva-launcher/options-before-visual-migration.txt";

// Makes the one-time adjustment, then creates the marker; does nothing once the marker exists.
// A settings file that is not UTF-8 text, or whose resource pack line is not a JSON array of
// texts, is left alone without a marker (the next launch looks again), and a file that is not
// UTF-8 is reported to `log`. File-system errors reach the caller.
void ensure_visual_defaults(const std::filesystem::path& game_dir, const LaunchLog& log = {});

}  // namespace korva::launch
