#include "instances/mod_installer.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "core/errors.h"
#include "core/limits.h"
#include "core/path_policy.h"
#include "core/path_text.h"
#include "core/staged_file.h"
#include "instances/instance_locks.h"
#include "instances/mod_placement.h"
#include "instances/modrinth_file.h"
#include "instances/names.h"
#include "instances/running_games.h"

namespace korva::instances {

namespace fs = std::filesystem;
using core::Json;

namespace {

constexpr const char* PLAN_CHANGED = "Сборка изменилась: повторите выбор совместимой версии";
constexpr std::array<const char*, 2> MOD_FOLDERS = {"mods", "disabled_mods"};

bool file_present(const fs::path& directory, const char* folder, const std::string& name) {
    return core::entry_kind(core::checked_path(directory, std::string(folder) + "/" + name)) !=
           core::EntryKind::missing;
}

// Refuses a plan file whose name another mod of the instance holds (a record of another
// project, the player's own JAR, or any other file in the mod folders) or another file of the
// plan takes: installing it would overwrite or shadow that mod.
void ensure_free_names(const UserInstance& instance, const fs::path& directory, const std::vector<ModrinthFile>& plan) {
    for (const ModrinthFile& file : plan) {
        const auto taken = [&] {
            for (const InstalledMod& mod : instance.installed_mods)
                if (mod.filename == file.filename && mod.project_id != file.project_id) return true;
            for (const ModrinthFile& other : plan)
                if (other.filename == file.filename && other.project_id != file.project_id) return true;
            for (const char* folder : MOD_FOLDERS) {
                const bool enabled = std::string_view(folder) == "mods";
                const bool ours = std::any_of(instance.installed_mods.begin(), instance.installed_mods.end(),
                                              [&](const InstalledMod& mod) {
                                                  return mod.project_id == file.project_id &&
                                                         mod.filename == file.filename && mod.enabled == enabled;
                                              });
                if (!ours && file_present(directory, folder, file.filename)) return true;
            }
            return false;
        };
        if (taken()) throw ProviderError("Файл " + file.filename + " уже принадлежит другому моду этой сборки");
    }
}

// Moves aside the files an earlier version of the project left, by the name its record gives,
// except the one the new file replaces in place. A name that is no bare file name was never
// written by an install and names nothing of ours to delete.
void set_aside_old_files(ModPlacement& placement, const fs::path& directory, const InstalledMod& old,
                         const ModrinthFile& file) {
    try {
        safe_filename(old.filename);
    } catch (const ValueError&) {
        return;
    }
    for (const char* folder : MOD_FOLDERS) {
        if (std::string_view(folder) == "mods" && old.filename == file.filename) continue;
        core::checked_path(directory, std::string(folder) + "/" + old.filename);
        placement.set_aside(folder, old.filename);
    }
}

// Downloads the file into a staged file of the cache and checks its size and digest.
std::unique_ptr<core::StagedFile> download(const ModrinthProvider& provider, const ModPlacement& placement,
                                           const fs::path& directory, const ModrinthFile& file) {
    core::ensure_space(directory, file.limit());
    auto part = std::make_unique<core::StagedFile>(placement.cache(), file.filename + ".", ".part");
    const DownloadedFile got = provider.download(file.url, part->sink(), file.limit());
    if (got.size == 0 || (file.size > 0 && got.size != file.size)) throw ProviderError("Mod file size mismatch");
    if (got.sha512 != file.sha512) throw ProviderError("SHA-512 не совпал для " + file.filename);
    part->finish();
    return part;
}

}  // namespace

ModInstaller::ModInstaller(const InstanceService& instances, std::optional<ModrinthProvider> provider,
                           int backup_retention)
    : instances_(instances),
      provider_(provider ? std::move(*provider) : ModrinthProvider()),
      backups_(instances, backup_retention) {}

void ModInstaller::safety_snapshot(std::string_view id, std::string_view label) const {
    std::string reason;
    try {
        backups_.create(id, std::nullopt, label);
        return;
    } catch (const SnapshotTooLarge& error) {
        reason = error.what();
    } catch (const StorageError& error) {
        reason = error.what();
    }
    // The mod folders and the record are what an install changes: that much is always kept.
    const fs::path snapshot = backups_.create(id, std::nullopt, label, SnapshotScope::mods);
    instances_.audit(
        id, "mods_only_snapshot",
        Json{{"file", core::utf8_of(snapshot.filename())}, {"label", std::string(label)}, {"reason", reason}});
}

std::vector<InstalledMod> ModInstaller::install(std::string_view id, std::string_view project_id,
                                                const ModProgress& progress,
                                                const std::optional<std::vector<Json>>& resolved_versions,
                                                bool safety_backup) const {
    check_modrinth_id(project_id);
    const fs::path directory = instances_.path_for(id);
    ensure_not_running(directory);
    const UserInstance instance = instances_.load(id);
    const std::vector<Json> plan = resolved_versions
                                       ? *resolved_versions
                                       : provider_.resolve(project_id, instance.minecraft_version, instance.loader);
    for (const Json& version : plan)
        if (lists_without(version, "loaders", instance.loader) ||
            lists_without(version, "game_versions", instance.minecraft_version))
            throw ProviderError(PLAN_CHANGED);
    std::vector<ModrinthFile> files;
    for (const Json& version : plan) files.push_back(modrinth_file(version, directory));
    ensure_free_names(instance, directory, files);

    if (safety_backup) safety_snapshot(id, "before-mod-install");
    ModPlacement placement(directory);
    std::vector<std::unique_ptr<core::StagedFile>> staged;
    const int count = static_cast<int>(files.size());
    for (int i = 0; i < count; ++i) {
        staged.push_back(download(provider_, placement, directory, files[i]));
        if (progress) progress(i + 1, count);
    }

    std::vector<InstalledMod> made;
    Json projects = Json::array();
    {
        // The folders and the record change together, and nothing else of this process changes
        // the instance meanwhile; its game may have started while the files came.
        std::lock_guard lock(instance_lock(id));
        ensure_not_running(directory);
        UserInstance record = instances_.load(id);
        ensure_free_names(record, directory, files);
        for (int i = 0; i < count; ++i) {
            const ModrinthFile& file = files[i];
            InstalledMod installed = file.record(file.sha512);  // the digest the download matched
            for (const InstalledMod& old : record.installed_mods) {
                if (old.project_id != file.project_id) continue;
                set_aside_old_files(placement, directory, old, file);
                // The mods that needed the old version need this one: a library installed again
                // for a second mod stays required by the first.
                for (const std::string& requiring : old.required_by)
                    if (std::find(installed.required_by.begin(), installed.required_by.end(), requiring) ==
                        installed.required_by.end())
                        installed.required_by.push_back(requiring);
            }
            placement.place(*staged[i], file.filename);
            made.push_back(std::move(installed));
            std::erase_if(record.installed_mods, [&](const InstalledMod& mod) {
                return mod.project_id == file.project_id || mod.filename == file.filename;
            });
            record.installed_mods.push_back(made.back());
            projects.push_back(file.project_id);
        }
        instances_.save(record);
        placement.keep();
    }
    instances_.audit(id, "modrinth_install", Json{{"projects", projects}});
    return made;
}

std::vector<ModUpdate> ModInstaller::available_updates(std::string_view id) const {
    const UserInstance instance = instances_.load(id);
    std::vector<ModUpdate> updates;
    for (const InstalledMod& mod : instance.installed_mods) {
        if (mod.project_id.starts_with("local:")) continue;
        std::vector<Json> found = provider_.versions(mod.project_id, instance.minecraft_version, instance.loader);
        if (!found.empty() && core::string_or(found.front(), "id") != mod.version_id)
            updates.push_back({mod, std::move(found.front())});
    }
    return updates;
}

std::vector<InstalledMod> ModInstaller::update_all(std::string_view id, const ModProgress& progress) const {
    ensure_not_running(instances_.path_for(id));
    const std::vector<ModUpdate> updates = available_updates(id);
    if (updates.empty()) return {};
    safety_snapshot(id, "before-mod-update");
    std::vector<InstalledMod> made;
    const int count = static_cast<int>(updates.size());
    for (int i = 0; i < count; ++i) {
        std::vector<InstalledMod> installed = install(id, updates[i].mod.project_id, {}, std::nullopt, false);
        made.insert(made.end(), installed.begin(), installed.end());
        if (progress) progress(i + 1, count);
    }
    return made;
}

}  // namespace korva::instances
