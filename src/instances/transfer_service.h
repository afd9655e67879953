#pragma once
// Moving instances in and out of the store: a portable ZIP of an instance, a new instance from
// such an archive (or any ZIP laid out like a game folder) or from a game folder left as it is,
// and single mod JARs added to an instance. Every import makes a new instance at the default
// location, in state "importing" until it is complete; a failed import leaves none behind.
//
// The analyses and imports run on worker threads; the service keeps no state besides the store.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "instances/import_sources.h"
#include "instances/instance_store.h"

namespace korva::instances {

// The most an imported archive may hold: entries, and their declared sizes together.
inline constexpr std::int64_t MAX_FILES = 50'000;
inline constexpr std::int64_t MAX_ARCHIVE_BYTES = std::int64_t{4} * 1024 * 1024 * 1024;

// Called before each file of a folder import: its relative path, its position from 1, the count.
using ImportProgress = std::function<void(const std::string& relative, std::size_t position, std::size_t count)>;

class InstanceTransferService {
public:
    explicit InstanceTransferService(const InstanceService& instances) : instances_(instances) {}

    TransferSummary analyze_zip(const std::filesystem::path& archive) const;
    TransferSummary analyze_folder(const std::filesystem::path& folder) const;

    // A new instance from the archive: game, loader and name from its record file when it has
    // one (else 1.21.1, Fabric and the archive's name), the game's folders and files extracted.
    UserInstance import_zip(const std::filesystem::path& archive, std::string_view name = {}) const;
    // A new instance with copies of the folder's game files; the folder is only read.
    UserInstance import_folder(const std::filesystem::path& folder, std::string_view name,
                               std::string_view minecraft_version, std::string_view loader,
                               std::string_view loader_version = {}, const ImportProgress& progress = {}) const;
    // Places the JAR in the instance's mods as a local mod and answers the placed path.
    std::filesystem::path import_jar(std::string_view id, const std::filesystem::path& jar) const;
    // Writes the instance's record and shared folders as a ZIP at `destination`, replacing a file
    // there only once the archive is complete.
    std::filesystem::path export_zip(std::string_view id, const std::filesystem::path& destination) const;

private:
    // Deletes an import's instance after a failure; the failure being passed on matters more.
    void discard(const std::string& id) const;

    const InstanceService& instances_;
};

}  // namespace korva::instances
