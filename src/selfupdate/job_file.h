#pragma once
// The files of one update operation folder and the job file `job.json` that every step of the
// update job reads and writes: its phases, the checks of its target, and the failure the helper
// leaves there for the next start to show.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"
#include "selfupdate/operation_folders.h"
#include "selfupdate/release.h"

namespace korva::selfupdate {

inline constexpr std::string_view JOB_FILE = "job.json";
inline constexpr std::string_view MANIFEST_FILE = "manifest.json";
inline constexpr std::string_view HELPER_FILE = "helper.exe";
inline constexpr std::string_view BACKUP_FILE = "original.exe";
inline constexpr std::string_view HEALTH_MARKER = "healthy";
inline constexpr std::int64_t MAX_JOB_BYTES = 131'072;

// The job's phases. "abandoned": another installer replaced the executable meanwhile, so the
// job gave up without touching it; like "complete" and "rolled_back" it is finished.
namespace phase {
inline constexpr std::string_view pending = "pending";
inline constexpr std::string_view prepared = "prepared";
inline constexpr std::string_view committed = "committed";
inline constexpr std::string_view complete = "complete";
inline constexpr std::string_view rolled_back = "rolled_back";
inline constexpr std::string_view abandoned = "abandoned";
}  // namespace phase

// The environment variable that keeps a started launcher from checking for updates.
inline constexpr std::string_view DISABLE_SELF_UPDATE = "KORVA_DISABLE_SELF_UPDATE";

inline constexpr std::string_view INVALID_JOURNAL = "Некорректный журнал обновления";

// The object in a job or manifest file, read within MAX_JOB_BYTES without following a link.
// Throws ValueError INVALID_JOURNAL when it is not a JSON object.
core::Json read_job(const std::filesystem::path& path);
void write_job(const std::filesystem::path& operation, const core::Json& job);

std::string job_phase(const core::Json& job);
// Whether recovery has work to do: the target may be half-way replaced or unconfirmed.
bool phase_unfinished(std::string_view phase);
// Whether nothing of the job remains to be done or undone.
bool phase_finished(std::string_view phase);

// The job's "target" when it is an absolute path ending in ".exe" in any case; otherwise throws
// ValueError `message`.
std::filesystem::path job_target(const core::Json& job, std::string_view message);

// The executable's stage for this operation, beside the target: ".korva-<folder name>.exe".
std::string stage_name(const std::filesystem::path& operation);

// The release of the operation's `manifest.json`: validated and authenticated, so nothing of it
// is used before its envelope verifies.
LauncherRelease operation_release(const std::filesystem::path& operation);

// Records `error` in the job so that the next start of the launcher can tell the player.
void record_failure(const std::filesystem::path& operation, std::string_view error);

}  // namespace korva::selfupdate
