#pragma once
// The command-line switches of the launcher's own update, which main() reads before any window:
// --apply-update <operation> makes this process the update job's helper, and
// --update-health <marker> tells the waiting job that this new version came up.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace korva::entry {

// The argument that follows `name`, when `name` is given; ValueError `missing` when nothing
// follows it.
std::optional<std::string> switch_value(const std::vector<std::string>& arguments, const std::string& name,
                                        const std::string& missing);

// The operation folder of --apply-update checked against the updates directory `root`: it lies
// directly in it, with no link on the way. Throws ValueError "Неверная папка операции обновления"
// and the path policy's errors.
std::filesystem::path checked_operation(const std::filesystem::path& root, const std::string& argument);

// Writes "ready" into the --update-health marker, which must be a file named "healthy" under
// `root` with no link on the way; throws ValueError "Неверный marker обновления" and the path
// policy's errors, writing nothing.
void write_health_marker(const std::filesystem::path& root, const std::string& argument);

// For --update-health, once the window is shown: the marker written, or the exit code 1 after
// its error went to the standard error (the waiting job then restores the previous version).
// Nothing without the switch.
std::optional<int> confirm_update_health(const std::vector<std::string>& arguments);

// The helper's run for --apply-update: 0 once the job is done; otherwise the error goes to the
// standard error and the result is 1 (the job file keeps what went wrong for the next start).
int run_apply_update(const std::vector<std::string>& arguments);

}  // namespace korva::entry
