/*
 * Decides and carries out the undoing of an interrupted job. recovery_step compares the target's
 * SHA-256 with the job's old_sha256, the backup's and the release's. recover_update acts on the
 * answer: it deletes the job's stage, then records the phase only, records "abandoned" and throws,
 * or copies the backup over the target through a new random stage. The phase is written after the
 * file change, so a crash between the two meets the same check again, which then finds the old
 * hash and answers mark_old.
 */
#include "selfupdate/job_recover.h"

#include "core/atomic_files.h"
#include "core/errors.h"
#include "core/fault_point.h"
#include "core/file_io.h"
#include "core/file_removal.h"
#include "core/path_policy.h"
#include "core/path_text.h"
#include "selfupdate/job_copy.h"
#include "selfupdate/job_file.h"

namespace korva::selfupdate {

namespace fs = std::filesystem;

namespace {

constexpr const char* REPLACED_ELSEWHERE = "EXE изменён другой операцией; восстановление остановлено";

// The SHA-256 the release's manifest names, read without judging the envelope: a key rotated
// or an envelope expired since the download must not keep the old executable from coming back.
std::string release_sha256(const fs::path& operation) {
    const core::Json envelope = read_job(operation / MANIFEST_FILE);
    const core::Json* payload = core::member(envelope, "release");
    // A manifest without a "release" member is passed on as an empty object rather than
    // dereferencing null.
    return release_from_payload(payload ? *payload : core::Json::object(), envelope).sha256;
}

void remove_quietly(const fs::path& path) {
    try {
        core::unlink_file(path, true);
    } catch (...) {  // the failure that brought us here is the one reported
    }
}

}  // namespace

RecoveryStep recovery_step(const fs::path& operation, const core::Json& job) {
    const std::string phase = job_phase(job);
    if (phase == phase::pending || phase_finished(phase)) return RecoveryStep::none;
    const core::Json* existed = core::member(job, "existed_before");
    // A phase outside the unfinished set, or a job whose existed_before is not exactly true, is
    // refused rather than guessed at.
    if (!phase_unfinished(phase) || !existed || *existed != true) throw ValueError("Неизвестная фаза восстановления");
    const fs::path target = job_target(job, "Неверный EXE восстановления");
    // Holds the target to the path policy before any of its bytes are read.
    core::checked_path(target.parent_path(), core::utf8_of(target.filename()));
    const std::string old_sha256 = core::string_or(job, "old_sha256");

    const std::optional<FileFacts> current = file_facts(target);
    // Checked before the backup, so a damaged backup cannot block the case where the old
    // executable is already back.
    if (current && current->sha256 == old_sha256) return RecoveryStep::mark_old;
    const std::optional<FileFacts> backup = file_facts(operation / BACKUP_FILE);
    if (!backup || backup->sha256 != old_sha256) throw ValueError("Backup повреждён; исходный EXE не изменён");
    // The target exists but is neither the old executable nor the release, so someone else
    // replaced it. A missing target, or one that is the release, falls through to restore.
    if (current && current->sha256 != release_sha256(operation)) return RecoveryStep::abandon;
    return RecoveryStep::restore;
}

void set_phase(const fs::path& operation, core::Json& job, std::string_view phase) {
    job["phase"] = phase;
    write_job(operation, job);
}

void remove_stage(const fs::path& operation, const core::Json& job) {
    const fs::path target = job_target(job, "Неверный EXE восстановления");
    // The stage name comes from the operation folder, so this is the stage the job itself placed
    // beside the target.
    core::unlink_file(target.parent_path() / core::path_from_utf8(stage_name(operation)), true);
}

void put_back(const fs::path& backup, const fs::path& stage, const fs::path& target, const std::string& sha256) {
    // Built before the copy, so the stage is removed on return and also when durable_copy or
    // replace_file throws.
    struct Cleanup {
        const fs::path& stage;
        ~Cleanup() { remove_quietly(stage); }
    } cleanup{stage};
    durable_copy(backup, stage);
    core::replace_file(stage, target, sha256);
}

void recover_update(const fs::path& operation) {
    core::Json job = read_job(operation / JOB_FILE);
    const RecoveryStep step = recovery_step(operation, job);
    if (step == RecoveryStep::none) return;
    remove_stage(operation, job);
    switch (step) {
        case RecoveryStep::none:
        case RecoveryStep::mark_old:
            break;
        case RecoveryStep::abandon:
            // Written before the throw, so the job counts as finished and can be pruned. The
            // target is left untouched.
            set_phase(operation, job, phase::abandoned);
            throw ValueError(REPLACED_ELSEWHERE);
        case RecoveryStep::restore: {
            const fs::path target = job_target(job, "Неверный EXE восстановления");
            // A random name of its own, separate from the job's stage name that remove_stage has
            // just cleared.
            const fs::path stage = target.parent_path() / ("korva-recovery-" + core::random_hex(12) + ".exe");
            try {
                put_back(operation / BACKUP_FILE, stage, target, core::string_or(job, "old_sha256"));
            } catch (const ValueError& error) {
                // Only the failed verification of the copy gets a recovery-specific message; every
                // other ValueError passes on unchanged.
                if (std::string_view(error.what()) == UNVERIFIED_COPY)
                    throw ValueError("Не удалось проверить восстановленный EXE");
                throw;
            }
            // A named fault point between the restored file and the phase record, the window that
            // a later recovery_step answers with mark_old.
            core::fault_point("job.recover.after_restore");
            break;
        }
    }
    // Both mark_old and a finished restore end here with "rolled_back".
    set_phase(operation, job, phase::rolled_back);
}

}  // namespace korva::selfupdate
