#pragma once
// Clearing away operation folders whose update job is over, so that they never pile up.

#include <filesystem>

namespace korva::selfupdate {

// Removes, from `updates_dir`, the operation folders of finished jobs: every "complete" one, and
// a "rolled_back" or "abandoned" one unless it keeps a backup of the executable (`original.exe`)
// that is not older than the newest completed job; a backup is kept for recovery by hand until
// a later update has succeeded. Folders of downloads that never finished go too. Folders of jobs
// still "pending", "prepared" or "committed", of jobs with a failure not yet shown, and any
// other folder are never touched. The caller holds the update lock of `updates_dir`.
void prune_operations(const std::filesystem::path& updates_dir);

}  // namespace korva::selfupdate
