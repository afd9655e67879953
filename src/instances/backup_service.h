#pragma once
// Snapshots of an instance's own files (mods, configuration, packs, saves, options, server list
// and the creator's project file) as ZIP archives in its `.korva/backups` folder, a set number of
// them kept, and a snapshot restored into a new instance, so a restore never touches the files of
// an instance that may be running.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.h"
#include "core/json.h"
#include "instances/instance_store.h"

namespace korva::instances {

// Captured folders and single files, in archive order.
inline constexpr std::array<std::string_view, 6> SNAPSHOT_DIRS = {"mods",          "disabled_mods", "config",
                                                                  "resourcepacks", "shaderpacks",   "saves"};
inline constexpr std::array<std::string_view, 3> SNAPSHOT_FILES = {"options.txt", "servers.dat", ".korva/project.json"};

// What a mod install or update changes, for a snapshot when the whole one cannot be made.
inline constexpr std::array<std::string_view, 2> MOD_SNAPSHOT_DIRS = {"mods", "disabled_mods"};

inline constexpr int DEFAULT_BACKUP_RETENTION = 5;

// Which files a snapshot captures besides the record: all of SNAPSHOT_DIRS and SNAPSHOT_FILES,
// or only the mod folders.
enum class SnapshotScope { whole, mods };

// A snapshot over its limits: "Копия превышает безопасный предел: 4 ГБ суммарно, 1 ГБ на файл".
class SnapshotTooLarge : public ValueError {
public:
    using ValueError::ValueError;
};

// The player's `backupRetention` from the launcher configuration, clamped to 1-20 (5 when unset
// or not a number).
int configured_backup_retention(const core::Json& config);

class BackupService {
public:
    // `retention`: how many snapshots a snapshot made without its own count keeps (the player's
    // setting); the snapshots made before mod installs use it, so they never prune below it.
    explicit BackupService(const InstanceService& instances, int retention = DEFAULT_BACKUP_RETENTION);

    // The instance's backups folder, created when missing.
    std::filesystem::path folder(std::string_view id) const;
    // The snapshots of the instance, newest name first (names "snapshot-*.zip" only).
    std::vector<std::filesystem::path> list(std::string_view id) const;
    // Makes a snapshot and keeps the newest max(1, retain) of them (the service's retention when
    // none is given). Answers the new snapshot's path. Throws SnapshotTooLarge, the path policy's
    // errors (a link anywhere in the captured folders) and the space check's.
    std::filesystem::path create(std::string_view id, std::optional<int> retain = std::nullopt,
                                 std::string_view label = "manual", SnapshotScope scope = SnapshotScope::whole) const;
    // A new instance made from the snapshot `file_name`; the source instance is not touched.
    UserInstance restore_copy(std::string_view id, std::string_view file_name) const;
    // Throws ValueError "Это не резервная копия" for a name that is no snapshot's.
    void remove(std::string_view id, std::string_view file_name) const;

private:
    const InstanceService& instances_;
    int retention_;
};

}  // namespace korva::instances
