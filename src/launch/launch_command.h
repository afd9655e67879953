#pragma once
// The game's command line from an installed version: JVM and game arguments with their rules and
// placeholders (or the older single argument string), the classpath in order, the natives
// directory, the logging configuration and the launcher's options.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "launch/game_installer.h"

namespace korva::launch {

struct CommandOptions {
    std::string username;
    std::string uuid;  // 32 hexadecimal digits, no dashes
    std::string token = "0";
    std::filesystem::path executable_path;
    std::vector<std::string> jvm_arguments;  // before the version's own
    std::string launcher_name;
    std::string launcher_version;
    std::filesystem::path game_directory;
    bool enable_logging_config = false;
    bool custom_resolution = false;
    std::string resolution_width;
    std::string resolution_height;
    std::string server;  // joined at start: by quick play where the version has it
    std::string port;

    bool operator==(const CommandOptions&) const = default;
};

// True when the version's game arguments offer quick play into a multiplayer server: from 1.20 on
// the game takes the server only that way and ignores --server/--port.
bool declares_quick_play(const core::Json& merged);

// Replaces every ${name} of `values` in `text`; unknown placeholders stay as they are.
std::string substitute(std::string_view text, const std::map<std::string, std::string>& values);

// The classpath separator of this system.
char classpath_separator();

// The complete command, Java executable first. Unpacks the version's natives first (into
// versions/<id>/natives), gives a version that inherits the game its own verified copy of the
// client jar (versions/<id>/<id>.jar, the name a loader's ignore list expects) and refuses to
// name a library or client jar that is not in place as verified: NotFoundError "Missing game
// file: <path>".
std::vector<std::string> build_command(GameInstaller& installer, std::string_view id, const CommandOptions& options);

}  // namespace korva::launch
