#pragma once
// The file changes of one mod install as a unit: downloaded files renamed into `mods` and old
// files moved aside into the download cache, all of it undone in reverse order unless the
// install keeps it, so a failure anywhere leaves `mods` and `disabled_mods` as they were.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/pinned_directory.h"
#include "core/staged_file.h"

namespace korva::instances {

inline constexpr std::string_view DOWNLOAD_CACHE = ".korva/cache/downloads";

class ModPlacement {
public:
    // Pins the instance's `mods`, `disabled_mods` and download cache, creating them when missing.
    explicit ModPlacement(const std::filesystem::path& instance_dir);
    ModPlacement(const ModPlacement&) = delete;
    ModPlacement& operator=(const ModPlacement&) = delete;
    // Undoes every change unless keep() was called.
    ~ModPlacement();

    // Where the downloads are staged.
    const core::PinnedDirectory& cache() const { return cache_; }

    // Moves `name` out of `folder` ("mods" or "disabled_mods") into the cache, to be put back on
    // undo; nothing when it is missing. A link or folder of that name is refused.
    void set_aside(std::string_view folder, std::string_view name);
    // Renames the finished staged file to mods/<name>, setting aside a file of that name first.
    void place(core::StagedFile& staged, std::string_view name);
    // Makes the changes final: the files set aside are deleted.
    void keep();

private:
    struct Step {
        bool placed;  // a file placed in mods, else one set aside
        std::string folder;
        std::string name;
        std::string aside;  // its name in the cache when set aside
    };
    const core::PinnedDirectory& folder(std::string_view name) const;
    void undo() noexcept;

    core::PinnedDirectory mods_;
    core::PinnedDirectory disabled_;
    core::PinnedDirectory cache_;
    std::vector<Step> steps_;
    bool kept_ = false;
};

}  // namespace korva::instances
