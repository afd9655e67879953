#pragma once
// The creator studio's local operations on a project: loading and saving it, listing its pack
// files and what changed since the last export, classifying its mods by side, validating it and
// exporting a client or server pack. Everything it writes stays on this machine; it has no
// publishing or signing authority. Every operation checks the current capabilities first.

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "instances/instance_store.h"
#include "studio/capabilities.h"

namespace korva::studio {

struct ValidationIssue {
    std::string level;  // "ERROR", "WARNING" or "INFO"
    std::string message;
    std::string action;  // the suggested next step

    bool operator==(const ValidationIssue&) const = default;
};

struct ExportSummary {
    bool server = false;
    std::int64_t included_mods = 0;
    std::int64_t excluded_mods = 0;
    std::int64_t unknown_mods = 0;
    std::int64_t configs = 0;
    std::int64_t datapacks = 0;
    std::int64_t excluded_shaders = 0;
    std::int64_t total_bytes = 0;

    bool operator==(const ExportSummary&) const = default;
};

struct ProjectChanges {
    std::vector<std::string> added;
    std::vector<std::string> removed;
    std::vector<std::string> changed;
};

struct ProjectStatistics {
    std::int64_t files = 0;
    std::int64_t bytes = 0;
    std::int64_t mods = 0;
    std::map<std::string, std::int64_t> sides;  // every side, enabled mods only
};

// Relative path -> SHA-256 of every pack file.
using Inventory = std::map<std::string, std::string>;

// The SHA-256 of a file as 64 lower-case hexadecimal digits.
std::string digest(const std::filesystem::path& path);

class StudioService {
public:
    StudioService(const instances::InstanceService& instances, Capabilities capabilities);

    const instances::InstanceService& instances() const { return instances_; }
    Capabilities capabilities() const;
    // The page replaces them whenever the mode changes; operations in flight keep the old ones.
    void set_capabilities(Capabilities capabilities);

    // The project, or the default project of an instance that has none yet. Throws
    // "Слишком большие метаданные проекта" for a project file over 4 MiB and the errors of
    // check_metadata.
    core::Json load(std::string_view id) const;
    // Writes the project as a draft. Throws the errors of check_metadata, "Неизвестный тип проекта"
    // and "Неизвестная классификация мода".
    void save(std::string_view id, const core::Json& project) const;

    Inventory inventory(std::string_view id) const;
    ProjectChanges changes(std::string_view id) const;
    ProjectStatistics statistics(std::string_view id) const;

    // Reads the side of every mod not yet classified from its JAR; answers the sides.
    core::Json auto_classify(std::string_view id) const;
    // Throws "Неизвестная классификация" and "Мод не найден: <file name>" (nothing saved then).
    void classify(std::string_view id, const std::vector<std::string>& files, std::string_view side) const;

    ExportSummary export_summary(std::string_view id, bool server) const;
    // The problem texts of the project for a server or client pack; empty when it is valid.
    std::vector<std::string> validate(std::string_view id, bool server) const;
    std::vector<ValidationIssue> validation_report(std::string_view id, bool server) const;
    // Writes the client or server pack to `destination` (which must not exist, outside the
    // instance) and answers it. A failed export leaves nothing at the destination or beside it.
    std::filesystem::path export_pack(std::string_view id, const std::filesystem::path& destination, bool server) const;

private:
    const instances::InstanceService& instances_;
    mutable std::mutex capabilities_lock_;
    Capabilities capabilities_;
};

}  // namespace korva::studio
