/*
 * Turns a version's JSON into a ModrinthFile, checking everything a download relies on before any
 * byte is fetched. The primary file is chosen, then its name is made safe, its hash is checked,
 * its URL host is confined to the CDN, its path is checked under mods, its size is bounded and the
 * ids are validated. record() later builds the InstalledMod from the hash that the download
 * computed.
 */
#include "instances/modrinth_file.h"

#include "core/ascii.h"
#include "core/limits.h"
#include "core/origin.h"
#include "core/path_policy.h"
#include "instances/modrinth_endpoints.h"
#include "instances/names.h"
#include "instances/provider_error.h"

namespace korva::instances {

using core::Json;

namespace {

const Json& primary_file(const Json& version) {
    const Json* files = core::member(version, "files");
    // An absent, non-array or empty "files" list fails here.
    if (files == nullptr || !files->is_array() || files->empty()) throw ProviderError("Версия мода не содержит файла");
    for (const Json& file : *files) {
        const Json* primary = core::member(file, "primary");
        if (primary != nullptr && primary->is_boolean() && primary->get<bool>()) return file;
    }
    // The first file flagged primary wins; without such a flag the first file is used.
    return files->front();
}

std::string checked_id(const Json& version, const char* key) {
    const std::string id = core::string_or(version, key);
    check_modrinth_id(id);
    return id;
}

std::string expected_sha512(const Json& file) {
    const Json* hashes = core::member(file, "hashes");
    const Json* sha512 = hashes != nullptr ? core::member(*hashes, "sha512") : nullptr;
    const std::string text =
        sha512 != nullptr && sha512->is_string() ? core::ascii_lower(sha512->get<std::string>()) : "";
    if (!core::is_hex(text, 128)) throw ProviderError("Обязательный SHA-512 отсутствует или некорректен");
    return text;
}

std::int64_t declared_size(const Json& file) {
    const Json* size = core::member(file, "size");
    // An absent size means unknown: 0, which makes limit() fall back to MAX_FILE_BYTES.
    if (size == nullptr) return 0;
    // An unsigned value above the signed range is out of bounds as well.
    if (!size->is_number_integer() || (size->is_number_unsigned() && size->get<std::uint64_t>() > core::MAX_FILE_BYTES))
        throw ProviderError("Invalid mod file size");
    const auto value = size->get<std::int64_t>();
    // Covers negative sizes and signed values above the bound.
    if (value < 0 || value > core::MAX_FILE_BYTES) throw ProviderError("Invalid mod file size");
    return value;
}

}  // namespace

bool lists_without(const Json& version, const char* key, std::string_view value) {
    const Json* list = core::member(version, key);
    // A missing list gives false, so a version that does not state its loaders is not refused for
    // that.
    if (list == nullptr || !list->is_array()) return false;
    for (const Json& item : *list)
        if (item.is_string() && item.get<std::string>() == value) return false;
    return true;
}

std::int64_t ModrinthFile::limit() const {
    // A declared size of 5000000 caps the download at exactly that many bytes; a size of 0 allows
    // up to MAX_FILE_BYTES.
    return size > 0 ? size : core::MAX_FILE_BYTES;
}

InstalledMod ModrinthFile::record(const std::string& computed_sha512) const {
    return InstalledMod{project_id, version_id, name, filename, core::ascii_lower(computed_sha512), true, required_by};
}

ModrinthFile modrinth_file(const Json& version, const std::filesystem::path& instance_dir) {
    const Json& file = primary_file(version);
    ModrinthFile checked;
    checked.filename = safe_filename(core::string_or(file, "filename"));
    checked.sha512 = expected_sha512(file);
    checked.url = core::string_or(file, "url");
    // Checked before any request, so a version pointing to another host is refused without that
    // host ever being contacted.
    if (core::origin(checked.url).host != MODRINTH_CDN_HOST)
        throw ProviderError("Недоверенный источник файла Modrinth");
    // The result is discarded; the call is made only so that checked_path throws for a name that
    // would not stay inside the instance's mods folder.
    core::checked_path(instance_dir, "mods/" + checked.filename);
    checked.size = declared_size(file);
    checked.project_id = checked_id(version, "project_id");
    checked.version_id = checked_id(version, "id");
    checked.name = core::string_or(version, "name");
    // A version with an empty or missing name takes the file name instead.
    if (checked.name.empty()) checked.name = checked.filename;
    if (const Json* required_by = core::member(version, "required_by"); required_by && required_by->is_array())
        for (const Json& project : *required_by)
            if (project.is_string()) checked.required_by.push_back(project.get<std::string>());
    return checked;
}

}  // namespace korva::instances
