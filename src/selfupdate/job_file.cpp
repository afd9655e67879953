/*
 * Reads and writes the job record of an operation folder, and interprets its fields. write_job
 * replaces job.json atomically. read_job accepts only a JSON object within MAX_JOB_BYTES. The
 * phase predicates sort phases into unfinished and finished, with pending in neither.
 * operation_release loads and checks the release envelope kept in the same folder.
 */
#include "selfupdate/job_file.h"

#include "core/atomic_files.h"
#include "core/byte_stream.h"
#include "core/errors.h"
#include "core/file_handle.h"
#include "core/limits.h"
#include "core/path_text.h"
#include "core/pinned_directory.h"
#include "core/staged_file.h"

namespace korva::selfupdate {

namespace fs = std::filesystem;

core::Json read_job(const fs::path& path) {
    const core::PinnedDirectory directory(path.parent_path());
    const core::FileHandle file = core::open_regular_file(directory, core::utf8_of(path.filename()));
    core::FileSource source(file.get(), core::utf8_of(path));
    // Both unparsable text and a JSON value that is not an object end in the same INVALID_JOURNAL
    // error.
    std::optional<core::Json> job = core::try_parse_json(core::read_limited(source, MAX_JOB_BYTES));
    if (!job || !job->is_object()) throw ValueError(std::string(INVALID_JOURNAL));
    return std::move(*job);
}

void write_job(const fs::path& operation, const core::Json& job) {
    core::atomic_json(operation / JOB_FILE, job);
}

std::string job_phase(const core::Json& job) {
    return core::string_or(job, "phase");
}

// pending is neither unfinished nor finished, so callers must handle it on its own.
bool phase_unfinished(std::string_view phase) {
    return phase == phase::prepared || phase == phase::committed;
}

bool phase_finished(std::string_view phase) {
    return phase == phase::complete || phase == phase::rolled_back || phase == phase::abandoned;
}

fs::path job_target(const core::Json& job, std::string_view message) {
    const fs::path target = core::path_from_utf8(core::string_or(job, "target"));
    std::string extension = core::utf8_of(target.extension());
    // Lower-casing is ASCII only, so ".EXE" and ".Exe" both pass the extension check.
    for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (!target.is_absolute() || extension != ".exe" || target.filename().empty())
        throw ValueError(std::string(message));
    return target;
}

std::string stage_name(const fs::path& operation) {
    // For an operation folder "release-abc" the stage is ".korva-release-abc.exe", a hidden name
    // unique to that operation.
    return ".korva-" + core::utf8_of(operation.filename()) + ".exe";
}

LauncherRelease operation_release(const fs::path& operation) {
    const core::Json envelope = read_job(operation / MANIFEST_FILE);
    const core::Json* payload = core::member(envelope, "release");
    // A missing "release" member is passed on as an empty object. release_from_payload and
    // validate then decide the error, instead of a null dereference.
    LauncherRelease release = release_from_payload(payload ? *payload : core::Json::object(), envelope);
    release.validate();
    release.authenticated();
    return release;
}

}  // namespace korva::selfupdate
