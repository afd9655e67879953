// The helper's side of the update job: back the old executable up, swap the new one in, have it
// confirm its start, and put the old one back when anything in between fails.

#include <exception>

#include "app/resources.h"
#include "core/atomic_files.h"
#include "core/errors.h"
#include "core/fault_point.h"
#include "core/file_removal.h"
#include "core/limits.h"
#include "core/path_policy.h"
#include "core/path_text.h"
#include "core/pinned_directory.h"
#include "selfupdate/job.h"
#include "selfupdate/job_copy.h"
#include "selfupdate/job_file.h"
#include "selfupdate/job_launch.h"
#include "selfupdate/job_lock.h"
#include "selfupdate/job_recover.h"
#include "selfupdate/watermark.h"

namespace korva::selfupdate {

namespace fs = std::filesystem;

namespace {

constexpr const char* BAD_TARGET = "Некорректный целевой EXE";

fs::path checked_entry(const fs::path& directory, const fs::path& name) {
    return core::checked_path(directory, core::utf8_of(name));
}

struct RemoveStage {
    const fs::path& stage;
    ~RemoveStage() {
        try {
            core::unlink_file(stage, true);
        } catch (...) {  // what ended the job is what gets reported
        }
    }
};

// Puts the old executable back after a failure in "prepared" or later; refuses to touch anything
// when the backup is no longer the old executable.
void roll_back(const fs::path& operation, core::Json& job, const fs::path& backup, const fs::path& stage,
               const fs::path& target) {
    const std::string old_sha256 = core::string_or(job, "old_sha256");
    const std::optional<FileFacts> saved = file_facts(backup);
    if (!saved || saved->sha256 != old_sha256)
        throw ValueError("Backup повреждён; автоматическое восстановление остановлено");
    core::unlink_file(stage, true);
    put_back(backup, stage, target, old_sha256);
    core::fault_point("job.after_rollback");
    set_phase(operation, job, phase::rolled_back);
}

void replace_executable(const fs::path& operation, core::Json& job, const fs::path& target,
                        const LaunchAndConfirm& launch) {
    const fs::path root = operation.parent_path();
    const LauncherRelease release = operation_release(operation);
    remember_release(root, *release.envelope);

    const fs::path directory = target.parent_path();
    const fs::path source = checked_entry(operation, core::path_from_utf8(core::string_or(job, "source")));
    checked_entry(directory, target.filename());
    const fs::path backup = checked_entry(operation, std::string(BACKUP_FILE));
    const fs::path stage = checked_entry(directory, core::path_from_utf8(stage_name(operation)));

    const std::optional<FileFacts> update = file_facts(source);
    if (!update || update->size != release.size || update->sha256 != release.sha256)
        throw ValueError("Повреждённое обновление");
    if (core::entry_kind(stage) != core::EntryKind::missing)
        throw ValueError("Staging уже существует; чужой файл не будет удалён");
    const RemoveStage remove_stage{stage};

    const std::optional<FileFacts> current = file_facts(target);
    if (!current || current->sha256 != core::string_or(job, "old_sha256"))
        throw ValueError("Исходный EXE уже изменён; обновление отменено");
    core::ensure_space(directory, release.size);
    core::unlink_file(backup, true);  // a copy cut short while the job was still pending
    durable_copy(target, backup);
    core::fault_point("job.after_backup");
    set_phase(operation, job, phase::prepared);
    core::fault_point("job.after_prepared");

    try {
        durable_copy(source, stage, target);  // as executable as the launcher it replaces
        core::fault_point("job.after_stage");
        checked_entry(directory, target.filename());
        checked_entry(directory, stage.filename());
        core::replace_file(stage, target, release.sha256);
        core::fault_point("job.after_replace");
        set_phase(operation, job, phase::committed);
        core::fault_point("job.after_committed");
        job["launched_pid"] = launch(target, operation);
        set_phase(operation, job, phase::complete);
        core::fault_point("job.after_complete");
    } catch (...) {
        const std::exception_ptr first = std::current_exception();
        roll_back(operation, job, backup, stage, target);
        std::rethrow_exception(first);
    }
    // The new version runs: a failure from here on must not take it away again.
    core::unlink_file(source, true);
}

// The player gets a launcher back even when the job failed; the failure itself, recorded in the
// job, is what that launcher shows.
void start_launcher_after_failure(const fs::path& target) {
    try {
        if (core::entry_kind(target) == core::EntryKind::file) start_launcher(target);
    } catch (...) {  // the job's failure is the one reported
    }
}

}  // namespace

void apply_update(const fs::path& operation_path, const LaunchAndConfirm& launch, const WaitParent& wait) {
    const fs::path operation = fs::absolute(operation_path).lexically_normal();
    const fs::path root = operation.parent_path();
    // The launcher that started this helper keeps the lock until it has exited.
    const core::Json started = read_job(operation / JOB_FILE);
    // This helper is a copy of the launcher outside its installation; the packaged data it
    // checks the release with is the installation's.
    app::use_installation_of(core::path_from_utf8(core::string_or(started, "target")));
    const core::Json* parent = core::member(started, "parent_pid");
    wait(core::whole_number(parent ? *parent : core::Json()));
    const core::UpdateLock lock = take_over_lock(root);
    const core::PinnedDirectory folder(operation);
    core::Json job = read_job(operation / JOB_FILE);
    std::optional<fs::path> target;
    try {
        target = job_target(job, BAD_TARGET);
        const core::PinnedDirectory target_directory(target->parent_path());
        if (job_phase(job) != phase::pending) {
            recover_update(operation);
            start_launcher(*target);
            return;
        }
        replace_executable(operation, job, *target, launch);
    } catch (const std::exception& error) {
        record_failure(operation, error.what());
        if (target) start_launcher_after_failure(*target);
        throw;
    }
}

}  // namespace korva::selfupdate
