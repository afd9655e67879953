#pragma once
// A creator project: the description, classification and presentation a creator keeps for one of
// their instances, in `.korva/project.json` inside it. The project id is the instance id.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/json.h"
#include "instances/instance_record.h"

namespace korva::studio {

inline constexpr std::string_view PROJECT_FILE = ".korva/project.json";
// The most a project file may hold.
inline constexpr std::int64_t MAX_PROJECT_BYTES = 4 * 1024 * 1024;

// The folders that make up a pack, in pack order. `disabled_mods` is never part of one.
inline constexpr std::array<std::string_view, 8> PACK_DIRS = {
    "mods", "config", "resourcepacks", "shaderpacks", "defaultconfigs", "kubejs", "scripts", "datapacks"};

// Mod ids that are always present, whatever the pack holds.
inline constexpr std::array<std::string_view, 5> BASE_MOD_IDS = {"java", "forge", "neoforge", "minecraft",
                                                                 "fabricloader"};

inline constexpr std::array<std::string_view, 4> PRESENTATION_KEYS = {"icon", "banner", "poster", "video"};
inline constexpr std::array<std::string_view, 4> IMAGE_EXTENSIONS = {".jpg", ".png", ".jpeg", ".webp"};
inline constexpr std::array<std::string_view, 2> VIDEO_EXTENSIONS = {".mp4", ".webm"};

// The project of an instance that has no project file yet.
core::Json default_project(const instances::UserInstance& instance);

// Throws ValueError for an object that is no project: "Некорректные метаданные проекта",
// "Некорректное поле: <key>", "Неизвестный канал", "Некорректный список файлов", "Некорректная
// презентация", "Некорректные метаданные мира", "Некорректное поле презентации: <key>".
void check_metadata(const core::Json& project);

// The side recorded for a mod file, "unknown" when none is.
std::string side_of(const core::Json& project, std::string_view filename);

// Whether a mod of `side` stays out of a server pack (`server`) or a client pack.
bool excluded_from_pack(std::string_view side, bool server);

// The file a presentation value names: a relative path lies in the instance's `directory`.
std::filesystem::path presentation_file(const std::filesystem::path& directory, std::string_view value);

// Whether `key` is an image key of the presentation (the video is not).
bool is_image_key(std::string_view key);

// The extension of `path` in lower case, with its dot ("" when it has none).
std::string lower_extension(std::string_view path);

}  // namespace korva::studio
