#pragma once
// The store of the player's own instances under one root (`user-instances` of the storage root):
// locating them (the registry names custom folders), reading and writing their records, creating,
// renaming, hiding and deleting them, keeping the record of their mods in step with the mod
// folders, manifest copies before risky changes and a per-instance operation log.
//
// Every read-modify-write of one instance runs under that instance's lock, and every write of
// the registry or the hidden list under the store's, so changes from the window thread and from
// workers never overwrite each other within the process. Nothing is cached: every operation reads
// the files afresh.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "instances/instance_record.h"
#include "instances/locations.h"
#include "instances/running_games.h"

namespace korva::instances {

inline constexpr const char* RECORD_FILE = "instance.json";
inline constexpr const char* OPERATION_LOG = ".korva/operations.jsonl";
inline constexpr const char* MANIFEST_COPIES = ".korva/backups";

struct DiskSummary {
    std::filesystem::path path;
    std::int64_t bytes = 0;
    std::int64_t saves = 0;
};

class InstanceService {
public:
    // The store at `root` (made absolute with links resolved, and created), guarding the folders
    // of this machine.
    explicit InstanceService(const std::filesystem::path& root);
    InstanceService(const std::filesystem::path& root, GuardedFolders guarded);

    const std::filesystem::path& root() const { return root_; }

    // The instance's folder: its custom folder from the registry (checked again on every call),
    // else root/id.
    std::filesystem::path path_for(std::string_view id) const;
    // Every readable instance that is not hidden, newest `updated_at` first.
    std::vector<UserInstance> list() const;
    // The record, with mod files found on disk added to it.
    UserInstance load(std::string_view id) const;
    // Writes the record whole (updated_at, install_path and schema_version set).
    void save(UserInstance& instance) const;
    // Loads the instance, applies `change` and saves it, all under the instance's lock: the way
    // to change part of a record while others may change other parts.
    UserInstance update(std::string_view id, const std::function<void(UserInstance&)>& change) const;

    // A new instance, written in `state`: an import or restore starts it "importing" or "restoring"
    // so that one cut short is never taken for a complete instance.
    UserInstance create(std::string_view name, std::string_view minecraft_version, std::string_view loader,
                        std::string_view loader_version = {}, std::string_view install_path = {},
                        std::string_view state = "ready") const;
    // Moves the instance to `destination` (its files copied, checked and the source removed), or,
    // without `move_files`, starts it afresh there and leaves the old folder as it is.
    UserInstance relocate(std::string_view id, std::string_view destination, bool move_files) const;
    UserInstance rename(std::string_view id, std::string_view name) const;
    // A new instance at the default location with the source's game, settings, mods, folders,
    // options.txt and servers.dat; named `name`, or after the source with " — копия".
    UserInstance duplicate(std::string_view id, std::string_view name = {}) const;
    // Removes the instance's files and its registry entry.
    void remove(std::string_view id) const;
    // Hides the instance from list(); its files and registry entry stay.
    void forget(std::string_view id) const;

    // Marks the instance's game as running while the answer lives: moving, deleting it and changing
    // its mods are refused meanwhile. Taken under the instance's lock, so no such change is halfway.
    std::unique_ptr<RunningGame> mark_running(std::string_view id) const;

    void audit(std::string_view id, std::string_view action, const core::Json& details = core::Json::object()) const;
    // Copies instance.json to .korva/backups/<stamp>-<label>.json and answers the copy's path.
    std::filesystem::path backup_manifest(std::string_view id, std::string_view label = "manual") const;
    DiskSummary disk_summary(std::string_view id) const;

    UserInstance set_mod_enabled(std::string_view id, std::string_view filename, bool enabled) const;
    UserInstance remove_mod(std::string_view id, std::string_view filename) const;

private:
    std::filesystem::path checked_custom(const std::filesystem::path& folder) const;
    void add_to_registry(const std::string& id, const std::filesystem::path& folder) const;
    void drop_from_registry(std::string_view id) const;
    // Adds the JARs of `mods` and `disabled_mods` the record does not know; true when any was.
    bool discover_local_mods(UserInstance& instance, const std::filesystem::path& directory) const;
    void write_record(UserInstance& instance, const std::filesystem::path& directory) const;

    std::filesystem::path root_;
    GuardedFolders guarded_;
};

}  // namespace korva::instances
