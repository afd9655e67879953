/*
 * Starts launcher children and confirms that a newly installed version has really started.
 * launch_and_confirm removes any old health marker from the operation folder, starts the target
 * with the health switch pointing at that marker, and polls until the file reads "ready", the
 * child exits or sixty seconds pass. A StopUnconfirmed guard on the stack stops any child that did
 * not confirm, whether the loop timed out or something threw. start_child builds every command,
 * with self-update turned off for launchers.
 */
#include "selfupdate/job_launch.h"

#include <chrono>
#include <optional>
#include <thread>

#include "core/byte_stream.h"
#include "core/errors.h"
#include "core/limits.h"
#include "core/path_text.h"
#include "core/pinned_directory.h"
#include "core/staged_file.h"
#include "selfupdate/job.h"
#include "selfupdate/job_file.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace korva::selfupdate {

namespace fs = std::filesystem;

namespace {

// The new version has a minute to confirm. Between looks the loop waits up to 200 ms on the child
// itself, so an early exit ends the wait at once.
constexpr auto CONFIRM_TIME = std::chrono::seconds(60);
constexpr auto CONFIRM_POLL = std::chrono::milliseconds(200);
constexpr auto STOP_TIME = std::chrono::seconds(10);

// True only when the marker is a regular file whose first 64 bytes are exactly "ready". A folder
// or link of that name counts as not ready.
bool marker_ready(const core::PinnedDirectory& operation) {
    if (operation.kind(HEALTH_MARKER) != core::EntryKind::file) return false;
    try {
        const core::FileHandle file = core::open_regular_file(operation, HEALTH_MARKER);
        core::FileSource source(file.get(), std::string(HEALTH_MARKER));
        return core::read_limited(source, 64) == "ready";
    } catch (const Error&) {
        return false;  // being written right now: looked at again at the next poll
    }
}

// Stops the new version unless it confirmed its start.
struct StopUnconfirmed {
    core::Process& process;
    bool confirmed = false;
    // Runs whenever launch_and_confirm leaves, by return or by throw. Only the return path sets
    // confirmed, so a confirmed child keeps running. An unconfirmed one is asked to terminate; if
    // it is still there after ten seconds, its whole tree is killed and waited on for ten more.
    ~StopUnconfirmed() {
        if (confirmed) return;
        try {
            process.terminate();
            if (!process.wait_for(STOP_TIME)) {
                process.kill_tree();
                process.wait_for(STOP_TIME);
            }
        } catch (...) {  // the failure that brought us here is the one reported
        }
    }
};

}  // namespace

core::Process start_child(const fs::path& executable, const std::vector<std::string>& args, bool launcher) {
    core::ProcessOptions options;
    if (launcher) options.environment.emplace(DISABLE_SELF_UPDATE, std::string_view("1"));
    std::vector<std::string> command;
    command.reserve(args.size() + 1);
    // The executable's path is the first element of the command, ahead of the arguments.
    command.push_back(core::utf8_of(executable));
    for (const std::string& arg : args) command.push_back(arg);
    return core::Process::start(command, options);
}

std::int64_t current_process_id() {
#ifdef _WIN32
    return static_cast<std::int64_t>(GetCurrentProcessId());
#else
    return static_cast<std::int64_t>(::getpid());
#endif
}

void start_launcher(const fs::path& target) {
    start_child(target, {}, true);
}

std::int64_t launch_and_confirm(const fs::path& target, const fs::path& operation) {
    const core::PinnedDirectory folder(operation);
    // Removed before the start so that a "ready" left by an earlier start cannot confirm this one.
    folder.remove_file(HEALTH_MARKER, true);
    core::Process process = start_child(target, {UPDATE_HEALTH_SWITCH, core::utf8_of(operation / HEALTH_MARKER)}, true);
    StopUnconfirmed stop{process};
    const auto deadline = std::chrono::steady_clock::now() + CONFIRM_TIME;
    while (std::chrono::steady_clock::now() < deadline) {
        if (marker_ready(folder)) {
            stop.confirmed = true;
            return process.pid();
        }
        // wait_for serves as the poll's sleep. It returns true when the child exits within 200 ms,
        // and the loop then leaves unconfirmed.
        if (process.wait_for(CONFIRM_POLL)) break;  // ended without confirming
    }
    // Reached on timeout or on the child's exit; unwinding runs StopUnconfirmed before the error
    // propagates.
    throw RuntimeError("Новая версия не подтвердила запуск; возвращена предыдущая");
}

}  // namespace korva::selfupdate
