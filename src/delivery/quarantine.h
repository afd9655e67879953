#pragma once
// The quarantine of a game directory: ".korva-launcher/quarantine", where files the launcher
// takes out of the game's folders are moved instead of deleted.

#include <filesystem>
#include <string>
#include <string_view>

namespace korva::delivery {

inline constexpr std::string_view QUARANTINE = ".korva-launcher/quarantine";

// Creates a new folder `base` below `parent` (both checked by the path policy; `parent` is made
// when missing) exclusively, so two moves never share one: when `base` exists, "<base>-2",
// "<base>-3" and so on. Answers the created folder's path.
std::filesystem::path new_exclusive_folder(const std::filesystem::path& parent, std::string_view base);

// The local time as YYYYMMDD-HHMMSS, the name of a quarantine folder of extra mods.
std::string local_time_name();

}  // namespace korva::delivery
