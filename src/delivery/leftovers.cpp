/*
 * Clears what interrupted or superseded updates leave in the state directory and the staging area.
 * Each function returns early when its directory is not a directory. Otherwise it opens the
 * directory as a core::PinnedDirectory, and the listing, the kind check and the removal of each
 * entry all go through that one handle. remove_interrupted_temporaries deletes non-directory
 * entries whose names match the staged patterns of archive parts or import-state temporaries.
 * remove_superseded_downloads deletes every cached archive except the kept release's, then every
 * staging entry that is not one of that release's stage keys.
 */
#include "delivery/leftovers.h"

#include <set>
#include <string>

#include "core/file_removal.h"
#include "core/path_policy.h"
#include "core/pinned_directory.h"
#include "core/staged_file.h"
#include "delivery/archive_form.h"
#include "delivery/import_state.h"
#include "delivery/stage_area.h"
#include "delivery/state_layout.h"

namespace korva::delivery {

namespace fs = std::filesystem;

namespace {

// A cached archive name is ARCHIVE_PREFIX, then anything, then ".zip".
bool is_archive_name(std::string_view name) {
    return name.starts_with(ARCHIVE_PREFIX) && name.ends_with(".zip");
}

}  // namespace

void remove_interrupted_temporaries(const fs::path& game_dir) {
    const fs::path state_dir = core::checked_path(game_dir, STATE_DIR);
    if (core::entry_kind(state_dir) != core::EntryKind::directory) return;
    const core::PinnedDirectory state(state_dir);
    for (const std::string& name : state.list()) {
        const bool temporary = core::is_staged_name(name, ARCHIVE_PREFIX, ARCHIVE_PART_SUFFIX) ||
                               core::is_staged_name(name, IMPORT_STATE_TEMP_PREFIX, core::TEMP_SUFFIX);
        if (temporary && state.kind(name) != core::EntryKind::directory) state.remove_file(name, true);
    }
}

void remove_superseded_downloads(const fs::path& game_dir, const PackRelease& release) {
    const fs::path state_dir = core::checked_path(game_dir, STATE_DIR);
    if (core::entry_kind(state_dir) != core::EntryKind::directory) return;
    const core::PinnedDirectory state(state_dir);
    // A file-form release keeps no archive, so every listed archive file is removed.
    const std::string kept_archive = release.is_archive() ? archive_name(release) : std::string();
    for (const std::string& name : state.list())
        if (is_archive_name(name) && name != kept_archive && state.kind(name) == core::EntryKind::file)
            state.remove_file(name, true);

    const fs::path staging = core::checked_path(game_dir, STAGING);
    if (core::entry_kind(staging) != core::EntryKind::directory) return;
    std::set<std::string> kept_keys;
    // Staging entries are named by stage_key, so any top-level entry outside this release's keys
    // belongs to another release and is removed as a whole tree.
    for (const PackFile& entry : release.files) kept_keys.insert(stage_key(release, entry));
    for (const std::string& name : core::PinnedDirectory(staging).list())
        if (!kept_keys.contains(name)) core::remove_owned_tree(staging, name);
}

}  // namespace korva::delivery
