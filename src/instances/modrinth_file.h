#pragma once
// The file a Modrinth version installs, checked before anything is downloaded: its primary file,
// a safe name inside `mods`, a well-formed SHA-512, a URL on the CDN host and a size within
// bounds; and the record it becomes once it is in place.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "instances/instance_record.h"

namespace korva::instances {

struct ModrinthFile {
    std::string project_id;
    std::string version_id;
    std::string name;  // the version's name, else the file name
    std::vector<std::string> required_by;
    std::string filename;
    std::string url;
    std::string sha512;     // lower case, 128 hex digits
    std::int64_t size = 0;  // 0 when the version does not say

    // The most the download may bring: the size, or MAX_FILE_BYTES when it is not known.
    std::int64_t limit() const;
    InstalledMod record(const std::string& computed_sha512) const;
};

// True when `version` has the list `key` (its "loaders" or "game_versions") and `value` is not
// in it; a version without the list says nothing either way.
bool lists_without(const core::Json& version, const char* key, std::string_view value);

// The checked file of `version` for the instance at `instance_dir`. Throws ProviderError "Версия
// мода не содержит файла", "Обязательный SHA-512 отсутствует или некорректен", "Недоверенный
// источник файла Modrinth", "Invalid mod file size" and "Некорректный идентификатор Modrinth",
// ValueError "Недопустимое имя файла", and the errors of origin() and checked_path.
ModrinthFile modrinth_file(const core::Json& version, const std::filesystem::path& instance_dir);

}  // namespace korva::instances
