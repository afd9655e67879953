// At a normal start of the launcher: a job cut short by a crash or power loss is looked at first
// without changing anything, settled in this process when nothing needs undoing, and otherwise
// handed to its retained helper, which puts the old executable back once this process has quit.

#include <optional>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/path_policy.h"
#include "core/path_text.h"
#include "core/pinned_directory.h"
#include "selfupdate/job.h"
#include "selfupdate/job_copy.h"
#include "selfupdate/job_file.h"
#include "selfupdate/job_launch.h"
#include "selfupdate/job_lock.h"
#include "selfupdate/job_prune.h"
#include "selfupdate/job_recover.h"
#include "selfupdate/packaged.h"

namespace korva::selfupdate {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t MAX_OPERATIONS = 100;

std::vector<std::string> operation_names(const fs::path& updates_dir) {
    std::vector<std::string> names;
    for (const std::string& name : core::PinnedDirectory(updates_dir).list())
        if (name.starts_with(OPERATION_PREFIX)) names.push_back(name);
    return names;
}

// The job of `operation` when it was cut short while replacing `executable`.
std::optional<core::Json> interrupted_job(const fs::path& operation, const fs::path& executable) {
    if (core::entry_kind(operation) != core::EntryKind::directory ||
        core::entry_kind(operation / JOB_FILE) != core::EntryKind::file)
        return std::nullopt;
    core::Json job;
    try {
        job = read_job(operation / JOB_FILE);
    } catch (const ValueError&) {
        return std::nullopt;
    }
    if (!phase_unfinished(job_phase(job))) return std::nullopt;
    // Its helper failed and said why: the player is told first, so a failure that would recur
    // never turns every start into another hand-over; the start after that tries again.
    if (core::member(job, "error")) return std::nullopt;
    if (core::path_from_utf8(core::string_or(job, "target")).lexically_normal() != executable) return std::nullopt;
    return job;
}

}  // namespace

bool resume_interrupted_update(const fs::path& executable, const fs::path& updates_dir) {
    if (core::entry_kind(updates_dir) == core::EntryKind::missing) return false;
    core::checked_path(updates_dir, "pending");
    std::optional<core::UpdateLock> lock;
    try {
        lock.emplace(updates_dir);
    } catch (const RuntimeError& error) {
        if (lock_busy(error)) return false;  // a check, a download or the job itself is at work
        throw;
    }
    prune_operations(updates_dir);
    const std::vector<std::string> names = operation_names(updates_dir);
    if (names.size() > MAX_OPERATIONS)
        throw ValueError("Слишком много незавершённых операций; требуется ручная проверка");

    const fs::path running = fs::absolute(executable).lexically_normal();
    for (const std::string& name : names) {
        const fs::path operation = updates_dir / core::path_from_utf8(name);
        std::optional<core::Json> job = interrupted_job(operation, running);
        if (!job) continue;
        const RecoveryStep step = recovery_step(operation, *job);
        if (step == RecoveryStep::mark_old || step == RecoveryStep::abandon) remove_stage(operation, *job);
        switch (step) {
            case RecoveryStep::none:
                continue;
            case RecoveryStep::mark_old:
                set_phase(operation, *job, phase::rolled_back);
                continue;
            case RecoveryStep::abandon:
                set_phase(operation, *job, phase::abandoned);
                record_failure(operation, "EXE изменён другой операцией; восстановление остановлено");
                continue;
            case RecoveryStep::restore:
                break;
        }
        const std::optional<FileFacts> helper = file_facts(operation / HELPER_FILE);
        if (!helper || helper->sha256 != core::string_or(*job, "old_sha256"))
            throw ValueError("Recovery helper повреждён; используйте проверенный установщик");
        (*job)["parent_pid"] = current_process_id();
        write_job(operation, *job);
        start_child(operation / HELPER_FILE, {APPLY_UPDATE_SWITCH, core::utf8_of(operation)}, false);
        hold_until_exit(std::move(*lock));
        return true;
    }
    return false;
}

bool resume_interrupted_update(const fs::path& executable) {
    return resume_interrupted_update(executable, updates_dir());
}

}  // namespace korva::selfupdate
