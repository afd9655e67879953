/*
 * Imports and analyzes instances from ZIP archives and game folders. Each import first inspects
 * its source and checks free space, then creates the instance in the "importing" state, fills its
 * folder and only then marks it "ready"; an exception after creation removes the half-made
 * instance through discard before rethrowing. Archive imports also carry over chosen settings from
 * the archive's record, while folder imports take the game version and loader from the caller.
 */
#include "instances/transfer_service.h"

#include <algorithm>
#include <set>

#include "core/ascii.h"
#include "core/errors.h"
#include "core/limits.h"
#include "core/path_policy.h"
#include "core/path_text.h"
#include "core/pinned_directory.h"
#include "core/staged_file.h"
#include "instances/locations.h"
#include "instances/names.h"
#include "instances/new_files.h"
#include "instances/transfer_names.h"

namespace korva::instances {

namespace fs = std::filesystem;
using core::Json;

namespace {

// The least minimum memory an archive's record may ask for.
constexpr std::int64_t MIN_MEMORY_FLOOR_MB = 256;

// Used only when an archive has no record, or its record lacks these keys or holds null for them.
constexpr const char* DEFAULT_MINECRAFT = "1.21.1";
constexpr const char* DEFAULT_LOADER = "fabric";

bool has_extension(const fs::path& path, std::string_view extension) {
    std::error_code ec;
    // The extension is compared lower-cased, so "Pack.ZIP" passes; anything that is not a regular
    // file fails.
    return fs::is_regular_file(path, ec) && core::ascii_lower(core::utf8_of(path.extension())) == extension;
}

std::string text_or(const std::optional<Json>& metadata, std::string_view key, std::string_view fallback) {
    const Json* value = metadata ? core::member(*metadata, key) : nullptr;
    // A present non-null value of any JSON type is turned into text by core::text_form rather than
    // refused.
    if (!value || value->is_null()) return std::string(fallback);
    return core::text_form(*value);
}

// The given name, else the record's, else the archive's file name cut to fit a name.
std::string import_name(std::string_view given, const std::optional<Json>& metadata, const fs::path& archive) {
    std::string name(core::ascii_trim(given));
    if (name.empty()) name = core::ascii_trim(text_or(metadata, "name", ""));
    // The empty suffix makes name_with_suffix only trim the stem and cut it to 64 characters.
    if (name.empty()) name = name_with_suffix(core::utf8_of(archive.stem()), "");
    return name;
}

// What a new instance takes from an archive's record: memory within the settings' range, no
// Java arguments, and the mod records whose files the archive brings, in their folders. Paths,
// pictures, resolution and Java version stay this machine's.
void take_settings(UserInstance& instance, const UserInstance& imported, const std::set<std::string>& extracted) {
    instance.memory_mb = std::clamp(imported.memory_mb, MEMORY_MIN_MB, MEMORY_MAX_MB);
    // The minimum is clamped against the already clamped maximum. Example: if the clamped memory
    // is 4096, a minimum of 8192 becomes 4096 and a minimum of 100 rises to 256.
    instance.min_memory_mb = std::clamp(imported.min_memory_mb, MIN_MEMORY_FLOOR_MB, instance.memory_mb);
    instance.jvm_args.clear();
    instance.installed_mods.clear();
    for (const InstalledMod& mod : imported.installed_mods) {
        // safe_filename throws on a record naming a bad file, which fails the whole import; a mod
        // record is kept only when its file is among the planned members.
        const std::string file = std::string(mod.enabled ? "mods/" : "disabled_mods/") + safe_filename(mod.filename);
        if (extracted.count(file)) instance.installed_mods.push_back(mod);
    }
}

void copy_folder_file(const fs::path& source_root, const std::string& relative, const fs::path& target_root) {
    const fs::path source = core::checked_path(source_root, relative);
    // The source file is opened through its pinned parent folder, and the copy is capped at
    // core::MAX_FILE_BYTES.
    const core::PinnedDirectory directory(source.parent_path());
    core::FileHandle handle = core::open_regular_file(directory, core::utf8_of(source.filename()));
    core::FileSource from(handle.get(), core::utf8_of(source));
    write_new_file(from, target_root, relative, core::MAX_FILE_BYTES);
}

}  // namespace

TransferSummary InstanceTransferService::analyze_zip(const fs::path& archive) const {
    return inspect_archive(archive).summary;
}

TransferSummary InstanceTransferService::analyze_folder(const fs::path& folder) const {
    return inspect_folder(folder).summary;
}

UserInstance InstanceTransferService::import_zip(const fs::path& archive, std::string_view given_name) const {
    if (!has_extension(archive, ".zip")) throw ValueError("Нужен ZIP-архив");
    const InspectedArchive inspected = inspect_archive(archive);
    // Space and the member and size limits are checked before any instance exists.
    core::ensure_space(instances_.root(), inspected.read.total);
    if (static_cast<std::int64_t>(inspected.read.members.size()) > MAX_FILES ||
        inspected.read.total > MAX_ARCHIVE_BYTES)
        throw ValueError("Архив превышает безопасные ограничения");
    const std::vector<Extraction> plan = extraction_plan(inspected.read.members);
    // A record that cannot be read refuses the archive before any instance exists.
    const std::optional<UserInstance> imported =
        inspected.metadata ? std::optional(record_from_json(*inspected.metadata)) : std::nullopt;

    const UserInstance created = instances_.create(import_name(given_name, inspected.metadata, archive),
                                                   text_or(inspected.metadata, "minecraft_version", DEFAULT_MINECRAFT),
                                                   text_or(inspected.metadata, "loader", DEFAULT_LOADER),
                                                   text_or(inspected.metadata, "loader_version", ""), {}, "importing");
    try {
        const fs::path directory = instances_.path_for(created.id);
        std::set<std::string> extracted;
        for (const Extraction& member : plan) {
            // Each member's target is resolved and held inside the new folder before anything is
            // written, so one bad member fails the import with no files extracted.
            if (!within(core::checked_path(directory, member.relative), directory))
                throw ValueError("Файл архива выходит за каталог сборки");
            extracted.insert(member.relative);
        }
        // Settings are taken before extraction, so mod records are matched against the planned
        // members, not against files on disk.
        if (imported)
            instances_.update(created.id,
                              [&](UserInstance& instance) { take_settings(instance, *imported, extracted); });
        if (imported && !imported->jvm_args.empty()) instances_.audit(created.id, "imported_jvm_arguments_ignored");
        extract_members(archive, plan, directory);
        // Loading registers every JAR without a record as a local mod.
        instances_.update(created.id, [](UserInstance& instance) { instance.state = "ready"; });
        instances_.audit(created.id, "zip_imported", Json{{"archive", core::utf8_of(archive.filename())}});
        return instances_.load(created.id);
    } catch (...) {
        discard(created.id);
        throw;
    }
}

UserInstance InstanceTransferService::import_folder(const fs::path& folder, std::string_view name,
                                                    std::string_view minecraft_version, std::string_view loader,
                                                    std::string_view loader_version,
                                                    const ImportProgress& progress) const {
    const InspectedFolder inspected = inspect_folder(folder);
    core::ensure_space(instances_.root(), inspected.summary.bytes);
    const UserInstance created = instances_.create(name, minecraft_version, loader, loader_version, {}, "importing");
    try {
        const fs::path directory = instances_.path_for(created.id);
        const std::vector<SafeFile> files = safe_files(inspected.folder, IMPORT_FOLDERS);
        for (std::size_t i = 0; i < files.size(); ++i) {
            // Progress counts from 1 up to the number of folder files; the loose IMPORT_FILES
            // copied after are not reported.
            if (progress) progress(files[i].relative, i + 1, files.size());
            copy_folder_file(inspected.folder, files[i].relative, directory);
        }
        for (std::string_view file : IMPORT_FILES)
            if (core::entry_kind(core::checked_path(inspected.folder, file)) == core::EntryKind::file)
                copy_folder_file(inspected.folder, std::string(file), directory);
        // One sync for the whole tree, before the state turns ready.
        sync_written(directory);
        instances_.update(created.id, [](UserInstance& instance) { instance.state = "ready"; });
        return instances_.load(created.id);
    } catch (...) {
        discard(created.id);
        throw;
    }
}

// Errors of the removal are swallowed so that the exception rethrown by the caller is the one that
// failed the import.
void InstanceTransferService::discard(const std::string& id) const {
    try {
        instances_.remove(id);
    } catch (const std::exception&) {
    }
}

}  // namespace korva::instances
