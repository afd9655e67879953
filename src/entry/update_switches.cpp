/*
 * Reads the two update switches and turns their values into paths checked against the updates
 * directory before anything is written or applied. Each value goes through switch_value, then
 * relative_under, which compares lexically normalized absolute paths, then core::checked_path on
 * the "/"-joined relative text. confirm_update_health and run_apply_update catch every
 * std::exception, print it to standard error with the launcher's prefix and answer exit code 1.
 */
#include "entry/update_switches.h"

#include <iostream>

#include "core/errors.h"
#include "core/file_io.h"
#include "core/path_policy.h"
#include "core/path_text.h"
#include "selfupdate/job.h"
#include "selfupdate/packaged.h"

namespace korva::entry {

namespace fs = std::filesystem;

namespace {

constexpr const char* BAD_OPERATION = "Неверная папка операции обновления";
constexpr const char* BAD_MARKER = "Неверный marker обновления";

// `argument` made absolute, as a path relative to `root`; `error` when it does not lie under it.
fs::path relative_under(const fs::path& root, const std::string& argument, const char* error) {
    // Both sides are made absolute and normalized without touching the disk, so "." and ".."
    // segments collapse before the comparison; links are left to checked_path.
    const fs::path absolute_root = fs::absolute(root).lexically_normal();
    const fs::path absolute = fs::absolute(core::path_from_utf8(argument)).lexically_normal();
    const fs::path relative = absolute.lexically_relative(absolute_root);
    // An empty result means a different root name, "." means the root itself, and a leading ".."
    // means outside it: root /u with argument /u/../x gives "../x" and fails.
    if (relative.empty() || relative == "." || *relative.begin() == "..") throw ValueError(error);
    return relative;
}

// The relative path as the path policy reads it: UTF-8 components joined by "/".
std::string policy_text(const fs::path& relative) {
    std::string text;
    // Always "/" whatever the platform's separator, so the policy sees the same text everywhere;
    // one component gives just its own text.
    for (const fs::path& part : relative) text += (text.empty() ? "" : "/") + core::utf8_of(part);
    return text;
}

}  // namespace

std::optional<std::string> switch_value(const std::vector<std::string>& arguments, const std::string& name,
                                        const std::string& missing) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        // Only the first occurrence of `name` counts.
        if (arguments[i] != name) continue;
        // The switch as the last argument is an error, not an absent switch.
        if (i + 1 >= arguments.size()) throw ValueError(missing);
        return arguments[i + 1];
    }
    return std::nullopt;
}

fs::path checked_operation(const fs::path& root, const std::string& argument) {
    const fs::path relative = relative_under(root, argument, BAD_OPERATION);
    // The policy check runs first, so a bad name or a link on the way reports the policy's error
    // before the depth test.
    const fs::path operation = core::checked_path(root, policy_text(relative));
    // Exactly one component: root/op passes, root/op/sub fails.
    if (std::distance(relative.begin(), relative.end()) != 1) throw ValueError(BAD_OPERATION);
    return operation;
}

void write_health_marker(const fs::path& root, const std::string& argument) {
    const fs::path relative = relative_under(root, argument, BAD_MARKER);
    // The name is tested before the policy check, so a wrong marker is refused without looking at
    // the disk.
    if (relative.filename() != "healthy") throw ValueError(BAD_MARKER);
    const fs::path marker = core::checked_path(root, policy_text(relative));
    core::write_file_atomically(marker, "ready");
}

std::optional<int> confirm_update_health(const std::vector<std::string>& arguments) {
    try {
        const std::optional<std::string> marker = switch_value(arguments, selfupdate::UPDATE_HEALTH_SWITCH, BAD_MARKER);
        if (!marker) return std::nullopt;
        write_health_marker(selfupdate::updates_dir(), *marker);
        // Health confirmed: start-up goes on, so there is still no exit code.
        return std::nullopt;
    } catch (const std::exception& error) {
        std::cerr << "KORVA Launcher: " << error.what() << std::endl;
        return 1;
    }
}

int run_apply_update(const std::vector<std::string>& arguments) {
    try {
        const std::optional<std::string> operation =
            switch_value(arguments, selfupdate::APPLY_UPDATE_SWITCH, BAD_OPERATION);
        // A missing switch is passed on as an empty argument rather than reported here.
        selfupdate::apply_update(checked_operation(selfupdate::updates_dir(), operation.value_or("")));
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "KORVA Launcher: " << error.what() << std::endl;
        return 1;
    }
}

}  // namespace korva::entry
