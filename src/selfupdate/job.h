#pragma once
// The update job: the launcher cannot overwrite its own running executable, so it copies itself
// into the release's operation folder as a helper, writes `job.json`, starts the helper with
// --apply-update and quits. The helper waits for it to exit, backs the old executable up
// durably, swaps the new one in, starts it with --update-health and waits for its confirmation,
// and puts the old executable back on any failure. A job cut short by a crash or power loss is
// found at the next start and finished by rolling back.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/json.h"
#include "core/process.h"

namespace korva::selfupdate {

inline constexpr const char* APPLY_UPDATE_SWITCH = "--apply-update";
inline constexpr const char* UPDATE_HEALTH_SWITCH = "--update-health";

// Starts the job for `downloaded` (a release file directly in a "release-…" operation folder of
// `update_root`) under the update lock of `update_root`: the helper is a durable copy of
// `executable`, waiting for `parent_pid`. Answers the started helper; the caller quits. The
// update lock stays held until this process exits, and the helper takes it only then, so
// nothing can start between the two.
core::Process start_update(const std::filesystem::path& update_root, const std::filesystem::path& downloaded,
                           const std::filesystem::path& executable, std::int64_t parent_pid);

// Starts the target with --update-health and the operation's marker and answers its process id
// once it has written "ready" there; see apply_update.
using LaunchAndConfirm =
    std::function<std::int64_t(const std::filesystem::path& target, const std::filesystem::path& operation)>;
// Returns once the process has ended.
using WaitParent = std::function<void(std::int64_t pid)>;

std::int64_t launch_and_confirm(const std::filesystem::path& target, const std::filesystem::path& operation);
void wait_parent(std::int64_t pid, int seconds = 120);

// The helper's work on one operation folder (see the file comment). It first waits for the
// launcher that started it, then takes the update lock. In every outcome but success (where
// the new version runs already) it starts the executable that then stands at the target, with
// self-update off for that start, and records its failure in the job for that start to show. A
// job given up before the executable was touched ends "abandoned".
void apply_update(
    const std::filesystem::path& operation, const LaunchAndConfirm& launch = launch_and_confirm,
    const WaitParent& wait = [](std::int64_t pid) { wait_parent(pid); });

// Finishes a job cut short in "prepared" or "committed" by putting the old executable back; the
// job ends "rolled_back", or "abandoned" when another installer replaced the executable
// meanwhile (which throws "EXE изменён другой операцией; восстановление остановлено" and leaves
// that executable alone). The caller holds the update lock of the operation's parent.
void recover_update(const std::filesystem::path& operation);

// At a normal start: finishes a job cut short for `executable` by starting its retained helper
// and answers true (the caller then keeps the update lock and exits at once); false when
// nothing needs finishing. A job whose executable is already the old one, or was replaced by
// another installer, is settled here without a helper; a busy update lock means an update is at
// work, and nothing is looked at. Throws for a damaged backup or helper.
bool resume_interrupted_update(const std::filesystem::path& executable);
bool resume_interrupted_update(const std::filesystem::path& executable, const std::filesystem::path& updates_dir);

// The failures the update helper recorded in the jobs of `updates_dir`, one per line, each
// cleared as it is taken so that the player sees it once; nothing when there are none, the
// directory is missing, or an update is at work (the lock is busy).
std::optional<std::string> take_update_failure(const std::filesystem::path& updates_dir);

}  // namespace korva::selfupdate
