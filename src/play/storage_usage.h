#pragma once
// How much disk the launcher takes, row by row, for the settings page: its own files, each world,
// the player's own instances, the cache, the staging areas and the backups. A recount only reads:
// links are never followed, and what cannot be read is left out rather than reported.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace korva::play {

// Asked between files: true stops a recount at once (the window closed, say).
using CancelCheck = std::function<bool()>;

// The bytes of every file below `root`, its subfolders included; 0 when `root` is neither a
// directory nor a link to one. Below `root` links are neither entered nor counted (on Windows
// every reparse point, junctions included); a file whose size cannot be read and a directory
// that cannot be listed are skipped. Never throws for I/O problems.
std::int64_t directory_size(const std::filesystem::path& root);

// The byte count in the largest unit from "Б" to "ТБ" that keeps it at least 1, with one decimal
// and a point: "1.5 КБ", "0.0 Б", "2048.0 ТБ".
std::string format_size(std::int64_t bytes);

struct StorageWorld {
    std::string title;
    std::filesystem::path game_dir;
};

struct StorageInputs {
    std::filesystem::path app_data_dir;
    std::vector<StorageWorld> worlds;  // in the order the window lists them
    std::filesystem::path instances_root;
};

// Names shorter than this are padded with spaces to it, so that the sizes line up.
inline constexpr std::size_t STORAGE_NAME_WIDTH = 22;

// One line per row: "Korva Launcher" (the files directly in the app data folder), each world's
// title (its game folder whole), "Мои сборки", "Кэш", "Временные файлы" (every world's staging
// area) and "Резервные копии" (every world's backup files and the app's backups). A world's own
// row counts its staging and backups too. Each line is the name padded to STORAGE_NAME_WIDTH
// characters (a longer name kept whole), one space and the size. Nothing when `cancelled` said so.
std::optional<std::string> storage_report(const StorageInputs& inputs, const CancelCheck& cancelled = {});

}  // namespace korva::play
