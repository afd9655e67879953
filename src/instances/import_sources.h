#pragma once
// What an import would bring in, looked at before anything is written: an archive's checked
// members or a game folder's files, the record file found among them and the summary shown to
// the player before the import starts.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "instances/safe_files.h"
#include "instances/zip_reading.h"

namespace korva::instances {

// What an analysis found, for the confirmation a page shows.
struct TransferSummary {
    std::optional<std::string> minecraft;       // "minecraft_version" of the found record
    std::optional<std::string> loader;          // "loader" of the found record
    std::optional<std::string> loader_version;  // folders only: the record's, else empty text
    std::int64_t mods = 0;                      // JARs in mod folders
    std::int64_t bytes = 0;
    std::int64_t files = 0;

    bool operator==(const TransferSummary&) const = default;
};

struct InspectedArchive {
    ReadArchive read;
    std::optional<core::Json> metadata;  // the first record file in archive order, at any depth
    TransferSummary summary;
};

// Opens and validates the archive and checks every member name (member_parts); a member marked
// as a link fails with "Архив содержит символическую ссылку", a record file that is no JSON
// object with "Некорректные метаданные сборки".
InspectedArchive inspect_archive(const std::filesystem::path& path);

// The members to extract and where each lands. Members that land on the same path leave only the
// last; two that land on paths equal only under case folding fail with "Небезопасный путь в
// архиве: {name}" of the second, since one would overwrite the other on many file systems, and so
// does a member that cannot be written beside the others (first_unwritable_path: a file where
// another needs a folder, a name or path too long).
std::vector<Extraction> extraction_plan(const std::vector<ArchiveMember>& members);

struct InspectedFolder {
    std::filesystem::path folder;  // absolute
    std::optional<core::Json> metadata;
    TransferSummary summary;
};

// The files of a game folder's import folders, walked by safe_files (a link anywhere fails).
// Throws ValueError "Папка не найдена" when `folder` is no folder and "Некорректные метаданные
// сборки" for a record file that is no JSON object.
InspectedFolder inspect_folder(const std::filesystem::path& folder);

}  // namespace korva::instances
