// The failure the update helper leaves in its job for the next start of the launcher, which the
// helper itself cannot show: it has no window.

#include <string>

#include "core/errors.h"
#include "core/path_policy.h"
#include "core/path_text.h"
#include "core/pinned_directory.h"
#include "selfupdate/job.h"
#include "selfupdate/job_file.h"
#include "selfupdate/job_lock.h"

namespace korva::selfupdate {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view ERROR_KEY = "error";

}  // namespace

void record_failure(const fs::path& operation, std::string_view error) {
    try {
        core::Json job = read_job(operation / JOB_FILE);
        job[std::string(ERROR_KEY)] = std::string(error);
        // Given up before the executable was touched: nothing is left to do or undo.
        if (job_phase(job) == phase::pending) job["phase"] = phase::abandoned;
        write_job(operation, job);
    } catch (...) {  // an unreadable job keeps the failure that is on its way to the caller
    }
}

std::optional<std::string> take_update_failure(const fs::path& updates_dir) {
    if (core::entry_kind(updates_dir) != core::EntryKind::directory) return std::nullopt;
    std::optional<core::UpdateLock> lock;
    try {
        lock.emplace(updates_dir);
    } catch (const RuntimeError& error) {
        if (lock_busy(error)) return std::nullopt;  // the job is still at work
        throw;
    }
    const core::PinnedDirectory root(updates_dir);
    std::optional<std::string> failures;
    for (const std::string& name : root.list()) {
        if (!name.starts_with(OPERATION_PREFIX) || root.kind(name) != core::EntryKind::directory) continue;
        const fs::path operation = updates_dir / core::path_from_utf8(name);
        if (core::PinnedDirectory(operation).kind(JOB_FILE) != core::EntryKind::file) continue;
        core::Json job;
        try {
            job = read_job(operation / JOB_FILE);
        } catch (const ValueError&) {
            continue;  // not a job this launcher can read: nothing recorded in it
        }
        const core::Json* error = core::member(job, ERROR_KEY);
        if (!error) continue;
        if (error->is_string()) failures = (failures ? *failures + "\n" : std::string()) + error->get<std::string>();
        job.erase(std::string(ERROR_KEY));
        write_job(operation, job);
    }
    return failures;
}

}  // namespace korva::selfupdate
