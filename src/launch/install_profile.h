#pragma once
// The install profile of a NeoForge or Forge installer: the data its processors read and the
// client-side processors with every argument resolved, checked before anything runs. A value of
// the profile is "[group:artifact:version[:classifier][@ext]]" (a library path), "'text'" (the
// text), "/member" (a file inside the installer, extracted for the processors) or, in a
// processor's arguments, "{KEY}" (a data value or a built-in). Every path a value names lies in
// the game directory.

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/json.h"

namespace korva::launch {

// One processor as it runs: java -cp <classpath> <the jar's main class> <args>.
struct ProcessorStep {
    std::string jar;                     // relative to the game directory
    std::vector<std::string> classpath;  // the jar first, then the ones it names, relative
    std::vector<std::string> args;
    // The files it must leave behind, relative, with their SHA-1.
    std::vector<std::pair<std::string, std::string>> outputs;

    bool operator==(const ProcessorStep&) const = default;
};

// What the profile's values refer to besides its own data.
struct ProfileContext {
    std::filesystem::path game_dir;  // absolute
    std::filesystem::path installer;
    std::string minecraft_version;
    std::string minecraft_jar;  // relative to the game directory
    // Extracts a member of the installer (its name without the leading "/") to a private folder
    // in the game directory and answers the file's absolute path.
    std::function<std::filesystem::path(const std::string& member)> extract;
};

// The client-side processors of the profile in their order, arguments and outputs resolved.
// Throws ValueError for a value of no known form, an unknown key, an invalid coordinate
// ("Invalid library name: ..."), an installer member, an output or an argument built on the game
// directory's path that leads outside it.
std::vector<ProcessorStep> client_processors(const core::Json& profile, const ProfileContext& context);

// The path relative to `game_dir` of an absolute path inside it. Throws ValueError "Path outside
// the game directory: <path>" for any other, and the errors of checked_path.
std::string game_relative(const std::filesystem::path& game_dir, const std::string& absolute);

}  // namespace korva::launch
