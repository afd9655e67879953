#pragma once
// The download of one file that a CurseForge pack references, into the import's staging
// directory: checked against the archive's SHA-256 or the API's SHA-1 and size, sorted into
// mods, resource packs or shader packs, and retried a few times before the import gives up.

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/json.h"
#include "core/transport_options.h"
#include "delivery/resumable_download.h"

namespace korva::delivery {

// One installed file as the importer's state records it.
struct ImportedFile {
    std::string path;  // relative to the game directory (and the staging directory)
    std::int64_t size = 0;
    std::string sha256;
    core::Json source;  // {"type": "curseforge", "projectId", "fileId"} or {"type": "override"}

    bool operator==(const ImportedFile&) const = default;
};

struct CurseForgeAccess {
    core::TransportOptions transport;
    // Waits between attempts; empty waits for real.
    Sleeper sleep;
    std::string api_key;
};

inline constexpr std::string_view CORRUPT_JAR = "Повреждённый JAR: ";

// True when the file is a non-empty ZIP that libzip can open.
bool is_readable_zip(const std::filesystem::path& file);

// Downloads the file of `reference` (an entry of the pack's "files") into `staging`. Throws
// ValueError "Некорректный CurseForge ID" or "Некорректный ожидаемый SHA-256 CurseForge" for a
// bad reference, at once, and RuntimeError "Не удалось загрузить CurseForge fileID <id>:
// <last error>" when all attempts failed. No temporary file is left behind.
ImportedFile download_reference(const core::Json& reference, const std::filesystem::path& staging,
                                const CurseForgeAccess& access);

}  // namespace korva::delivery
