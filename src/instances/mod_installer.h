#pragma once
// Installs Modrinth mods with their required dependencies into one of the player's instances and
// brings installed ones up to date. Every file is checked against its SHA-512 before it takes
// its name in `mods`; an install either completes or leaves the mod folders and the record as
// they were, and a snapshot is made before it.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.h"
#include "instances/backup_service.h"
#include "instances/instance_record.h"
#include "instances/instance_store.h"
#include "instances/modrinth_provider.h"

namespace korva::instances {

// Called with (position from 1, count) as the work advances.
using ModProgress = std::function<void(int, int)>;

struct ModUpdate {
    InstalledMod mod;
    core::Json version;  // the newest compatible version
};

class ModInstaller {
public:
    // Without a provider one with the default user agent is made. Snapshots keep the player's
    // `backup_retention`.
    explicit ModInstaller(const InstanceService& instances, std::optional<ModrinthProvider> provider = std::nullopt,
                          int backup_retention = DEFAULT_BACKUP_RETENTION);

    // Installs the project (the given plan, else one resolved afresh for the instance) and answers
    // the records made. Refused while the instance's game runs, for a plan that no longer fits
    // the instance, and for a file name that another mod of the instance holds.
    std::vector<InstalledMod> install(std::string_view id, std::string_view project_id,
                                      const ModProgress& progress = {},
                                      const std::optional<std::vector<core::Json>>& resolved_versions = std::nullopt,
                                      bool safety_backup = true) const;
    // The installed Modrinth mods whose newest compatible version is another one; one request each.
    std::vector<ModUpdate> available_updates(std::string_view id) const;
    // Installs every available update afresh, after one snapshot of the instance.
    std::vector<InstalledMod> update_all(std::string_view id, const ModProgress& progress = {}) const;

    const ModrinthProvider& provider() const { return provider_; }

private:
    // A snapshot labelled `label`; when the whole instance cannot be captured, its mod folders.
    void safety_snapshot(std::string_view id, std::string_view label) const;

    const InstanceService& instances_;
    ModrinthProvider provider_;
    BackupService backups_;
};

}  // namespace korva::instances
