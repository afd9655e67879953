#pragma once
// The libraries of a version as files: which apply on this machine, where each comes from and
// lies, which go on the classpath and which carry native code to extract.

#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "launch/game_download.h"
#include "launch/library_rules.h"

namespace korva::launch {

inline constexpr std::string_view MOJANG_LIBRARIES = "https://libraries.minecraft.net/";

struct Library {
    std::string name;  // the Maven coordinate as the metadata gives it
    RemoteFile file;   // its path lies under "libraries/"
    // On the game's classpath. Of two versions of one artifact only the first mention is: a
    // loader's copy wins over the game's. The other stays a file to fetch (an installer's
    // processors run with it).
    bool classpath = true;
    // Native code to unpack into the natives directory: the older classifier form (extracted
    // only) and the newer native artifacts (on the classpath too).
    bool natives = false;
    std::vector<std::string> exclude;  // member prefixes left out of the extraction

    bool operator==(const Library&) const = default;
};

// The repository path of a Maven coordinate "group:artifact:version[:classifier][@extension]":
// "group/as/dirs/artifact/version/artifact-version[-classifier].jar". Throws ValueError
// "Invalid library name: <name>" for any other form (a part holding a separator or ".." among
// them), and the path policy's errors for a path that is not a safe relative path.
std::string maven_path(std::string_view coordinate);

// The libraries of a merged version (or of an install profile) that apply under `context`, in
// classpath order. Each entry counts on its own: its artifact as a file (and a classpath entry),
// its native classifier for this system as another. A file listed twice (the same path) is taken
// once, from its first mention. Every path is checked by the path policy and every URL against
// the game hosts before anything is fetched. Throws ValueError naming the offending library.
std::vector<Library> resolve_libraries(const core::Json& version, const RuleContext& context);

}  // namespace korva::launch
