/*
 * Records the file moves of one mod install so that the destructor can reverse them. set_aside
 * moves an existing file into the download cache under a unique name, and place sets aside its
 * target before committing the staged download into mods. Steps accumulate in steps_ in call
 * order, and undo walks them backwards. keep only deletes the copies that were set aside.
 */
#include "instances/mod_placement.h"

#include "core/errors.h"
#include "core/file_io.h"
#include "core/path_policy.h"

namespace korva::instances {

ModPlacement::ModPlacement(const std::filesystem::path& instance_dir)
    : mods_(core::checked_path(instance_dir, "mods"), true),
      disabled_(core::checked_path(instance_dir, "disabled_mods"), true),
      cache_(core::checked_path(instance_dir, DOWNLOAD_CACHE), true) {}

ModPlacement::~ModPlacement() {
    // Destruction without keep(), for instance while an exception unwinds the install, reverses
    // every recorded step.
    if (!kept_) undo();
}

const core::PinnedDirectory& ModPlacement::folder(std::string_view name) const {
    // Any name other than "mods" selects disabled_mods.
    return name == "mods" ? mods_ : disabled_;
}

void ModPlacement::set_aside(std::string_view folder_name, std::string_view name) {
    const core::PinnedDirectory& from = folder(folder_name);
    if (from.kind(name) == core::EntryKind::missing) return;
    // The random suffix keeps two set-aside files of the same name apart in the cache.
    const std::string aside = std::string(name) + "." + core::random_hex(12) + ".replaced";
    core::replace_in(from, name, cache_, aside, std::nullopt);
    // Recorded only after the move succeeds, so undo never tries to restore a file that was not
    // moved.
    steps_.push_back({false, std::string(folder_name), std::string(name), aside});
}

void ModPlacement::place(core::StagedFile& staged, std::string_view name) {
    set_aside("mods", name);
    staged.commit_into(mods_, name, std::nullopt);
    // Pushed after the set-aside step, so the reverse walk removes the new file before the old one
    // returns to the same name.
    steps_.push_back({true, "mods", std::string(name), {}});
}

void ModPlacement::keep() {
    kept_ = true;
    for (const Step& step : steps_) {
        // Placed files are the install's result and stay; only set-aside copies are deleted.
        if (step.placed) continue;
        try {
            cache_.remove_file(step.aside, true);
        } catch (const std::exception&) {
            // A leftover in the download cache; the install itself is complete.
        }
    }
}

void ModPlacement::undo() noexcept {
    // Newest step first, so a name that was both set aside and then placed is emptied before its
    // old file is moved back.
    for (auto step = steps_.rbegin(); step != steps_.rend(); ++step) {
        try {
            if (step->placed)
                folder(step->folder).remove_file(step->name, true);
            else
                core::replace_in(cache_, step->aside, folder(step->folder), step->name, std::nullopt);
        } catch (const std::exception&) {
            // Undo the rest regardless; what could not be put back stays in the cache.
        }
    }
}

}  // namespace korva::instances
