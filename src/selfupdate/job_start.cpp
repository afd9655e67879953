// The launcher's side of the update job: a verified release file in its operation folder, a
// durable copy of the running executable beside it as the helper, the job file, and the helper
// started to replace the executable once this process has quit.

#include "core/errors.h"
#include "core/file_removal.h"
#include "core/limits.h"
#include "core/path_policy.h"
#include "core/path_text.h"
#include "core/update_lock.h"
#include "selfupdate/job.h"
#include "selfupdate/job_copy.h"
#include "selfupdate/job_file.h"
#include "selfupdate/job_launch.h"
#include "selfupdate/job_lock.h"

namespace korva::selfupdate {

namespace fs = std::filesystem;

namespace {

// The operation folder that directly holds `downloaded`, a "release-…" folder of `root`.
fs::path operation_of(const fs::path& root, const fs::path& downloaded) {
    const ValueError foreign("Обновление не принадлежит операции загрузки");
    const fs::path relative = downloaded.lexically_normal().lexically_relative(root.lexically_normal());
    std::vector<std::string> parts;
    for (const fs::path& part : relative) parts.push_back(core::utf8_of(part));
    if (parts.size() != 2 || !parts[0].starts_with(OPERATION_PREFIX)) throw foreign;
    try {
        core::checked_path(root, parts[0] + "/" + parts[1]);
    } catch (const ValueError&) {
        throw foreign;
    }
    return root / core::path_from_utf8(parts[0]);
}

bool unfinished_job(const fs::path& operation) {
    if (core::entry_kind(operation / JOB_FILE) == core::EntryKind::missing) return false;
    return phase_unfinished(job_phase(read_job(operation / JOB_FILE)));
}

}  // namespace

core::Process start_update(const fs::path& update_root, const fs::path& downloaded, const fs::path& executable,
                           std::int64_t parent_pid) {
    const fs::path root = fs::absolute(update_root);
    core::UpdateLock lock(root);
    const fs::path operation = operation_of(root, fs::absolute(downloaded));
    const LauncherRelease release = operation_release(operation);
    const std::optional<FileFacts> update = file_facts(fs::absolute(downloaded));
    if (!update || update->size != release.size || update->sha256 != release.sha256)
        throw ValueError("Файл обновления изменился после скачивания");

    const fs::path target = fs::absolute(executable).lexically_normal();
    core::checked_path(target.parent_path(), core::utf8_of(target.filename()));
    const std::optional<FileFacts> current = file_facts(target);
    if (!current) throw ValueError("Некорректный целевой EXE");
    core::ensure_space(target.parent_path(), current->size + release.size);

    // A helper left by an attempt that never got going goes; one an interrupted job still needs
    // stays, and the copy below then refuses to overwrite it.
    const fs::path helper = operation / HELPER_FILE;
    if (!unfinished_job(operation)) core::unlink_file(helper, true);
    durable_copy(target, helper);
    core::Json job = core::Json::object();
    job["target"] = core::utf8_of(target);
    job["source"] = core::utf8_of(fs::absolute(downloaded).filename());
    job["old_sha256"] = current->sha256;
    job["parent_pid"] = parent_pid;
    job["phase"] = phase::pending;
    job["existed_before"] = true;
    write_job(operation, job);

    core::Process process = start_child(helper, {APPLY_UPDATE_SWITCH, core::utf8_of(operation)}, false);
    hold_until_exit(std::move(lock));
    return process;
}

}  // namespace korva::selfupdate
