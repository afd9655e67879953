#pragma once
// A CurseForge file's metadata from the CurseForge API: the name, size and SHA-1 a download is
// checked against when the pack archive records no SHA-256 for it.

#include <cstdint>
#include <string>

#include "core/json.h"
#include "core/transport_options.h"

namespace korva::delivery {

struct ExpectedFile {
    std::string name;
    std::int64_t size = 0;
    std::string sha1;  // lower-case hex
    bool operator==(const ExpectedFile&) const = default;
};

inline constexpr std::string_view NO_API_KEY =
    "В архиве нет SHA-256, а официальный CurseForge API не настроен. Нужен проверенный manifest с хешами "
    "либо ключ CurseForge API; файл не установлен.";
inline constexpr std::string_view INVALID_CURSEFORGE_ID = "Некорректный CurseForge ID";

// Asks the API host for the file's metadata with `api_key` as "x-api-key" and checks every field
// it answers. Throws ValueError NO_API_KEY for an empty key, INVALID_CURSEFORGE_ID, the metadata
// messages ("CurseForge metadata не соответствует запрошенному файлу", "Некорректное имя или
// размер файла CurseForge", "CurseForge API не вернул ожидаемый hash", "CurseForge API вернул
// некорректный hash", "CurseForge API не вернул однозначный SHA-1"), and the transport's errors.
ExpectedFile expected_file(std::int64_t project_id, std::int64_t file_id, const std::string& api_key,
                           const core::TransportOptions& transport = {});

// The file that the parsed metadata answer `document` describes, checked as expected_file checks
// it: the metadata messages above as ValueError.
ExpectedFile read_expected_file(const core::Json& document, std::int64_t project_id, std::int64_t file_id);

}  // namespace korva::delivery
