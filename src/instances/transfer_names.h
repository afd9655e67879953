#pragma once
// Which paths of an imported archive or game folder become files of the new instance: member
// names held to the portable path rules, one wrapping folder dropped, and only the game's own
// folders and files taken.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korva::instances {

// The folders an import takes files from, and those an export writes, in the export's order.
inline constexpr std::array<std::string_view, 11> IMPORT_FOLDERS = {
    "mods",  "disabled_mods", "config", "defaultconfigs", "resourcepacks", "shaderpacks",
    "saves", "screenshots",   "kubejs", "scripts",        "datapacks"};
inline constexpr std::array<std::string_view, 9> EXPORT_FOLDERS = {"mods",          "disabled_mods", "config",
                                                                   "resourcepacks", "shaderpacks",   "defaultconfigs",
                                                                   "kubejs",        "scripts",       "datapacks"};
// The single files an import takes besides the folders' contents.
inline constexpr std::array<std::string_view, 2> IMPORT_FILES = {"options.txt", "servers.dat"};

// True for the first path parts an import takes: an import folder, one of IMPORT_FILES or the
// record file.
bool is_import_root(std::string_view part);

// The parts of an archive member's name: "\" read as "/", trailing "/" ignored, then held to the
// portable path rules (their errors as they are). Throws ValueError "Небезопасный путь в архиве:
// {name}" for what could still leave the instance.
std::vector<std::string> member_parts(std::string_view name);

// Where a file member lands below the new instance, "/"-separated, or nothing when it is not
// taken: one wrapping folder is dropped when the first part is no import root; skipped are names
// outside the import roots and every record file, at any depth.
std::optional<std::string> import_target(std::vector<std::string> parts);

}  // namespace korva::instances
