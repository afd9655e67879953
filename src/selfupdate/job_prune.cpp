/*
 * Removes finished operation folders while the caller holds the update lock. It first drops
 * folders that hold only a partial download. Then it reads the job of each prefixed folder, keeps
 * the finished ones that record no error, and finds the newest job-file write time among the
 * complete ones. Against that time it removes each complete job, each job without a backup, and
 * each job whose file is older.
 */
#include "selfupdate/job_prune.h"

#include <optional>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/file_removal.h"
#include "core/path_policy.h"
#include "core/path_text.h"
#include "core/pinned_directory.h"
#include "selfupdate/job_file.h"
#include "selfupdate/operation_folders.h"

namespace korva::selfupdate {

namespace fs = std::filesystem;

namespace {

// One finished job: its folder name, its phase, and its job file's last write time, which is the
// age compared for superseding. keeps_backup is true when any entry named original.exe exists.
struct Finished {
    std::string name;
    std::string phase;
    fs::file_time_type written;
    bool keeps_backup = false;
};

std::optional<Finished> finished_job(const fs::path& updates_dir, const std::string& name) {
    const fs::path operation = updates_dir / core::path_from_utf8(name);
    const core::PinnedDirectory folder(operation);
    // A folder without a regular job file, or one whose job file is not a JSON object, is skipped
    // and left alone.
    if (folder.kind(JOB_FILE) != core::EntryKind::file) return std::nullopt;
    core::Json job;
    try {
        job = read_job(operation / JOB_FILE);
    } catch (const ValueError&) {
        return std::nullopt;
    }
    const std::string phase = job_phase(job);
    // A job with an "error" member keeps its folder, so the failure can still be shown at a later
    // start.
    if (!phase_finished(phase) || core::member(job, "error")) return std::nullopt;
    return Finished{name, phase, fs::last_write_time(operation / JOB_FILE),
                    folder.kind(BACKUP_FILE) != core::EntryKind::missing};
}

}  // namespace

void prune_operations(const fs::path& updates_dir) {
    remove_abandoned_operations(updates_dir);
    const core::PinnedDirectory root(updates_dir);
    std::vector<Finished> finished;
    for (const std::string& name : root.list()) {
        if (!name.starts_with(OPERATION_PREFIX) || root.kind(name) != core::EntryKind::directory) continue;
        if (std::optional<Finished> job = finished_job(updates_dir, name)) finished.push_back(std::move(*job));
    }
    std::optional<fs::file_time_type> newest_complete;
    for (const Finished& job : finished)
        if (job.phase == phase::complete && (!newest_complete || job.written > *newest_complete))
            newest_complete = job.written;
    for (const Finished& job : finished) {
        // Strictly older. For example, with the newest complete job written at t=5, a rolled-back
        // job with a backup written at t=3 is removed, while one written at t=5 or t=7 stays.
        const bool superseded = newest_complete && job.written < *newest_complete;
        if (job.phase == phase::complete || !job.keeps_backup || superseded)
            core::remove_owned_tree(updates_dir, job.name);
    }
}

}  // namespace korva::selfupdate
