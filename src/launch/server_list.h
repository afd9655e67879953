#pragma once
// The world's entry in the game's multiplayer server list, servers.dat in the game directory.
// The player's own servers, and whatever else the file holds, are kept exactly.

#include <filesystem>
#include <string_view>

#include "launch/launch_log.h"

namespace korva::launch {

// Adds the launcher's entry (name, ip, hidden 0, acceptTextures 1, in that order) to the server
// list at `path`, or replaces the first entry whose ip equals `address` or whose name equals
// `name` under full Unicode case folding. A new entry goes first; the file is rewritten
// uncompressed. A file that cannot be decoded never stops the launch: its bytes are copied to
// "<path>.broken" unless that already exists, `log` is told, and a new list is started. Throws
// when the file cannot be read for another reason (a link or directory in its place, an
// operating-system error) or cannot be written; then nothing has been written.
void ensure_server(const std::filesystem::path& path, std::string_view name, std::string_view address,
                   const LaunchLog& log = {});

}  // namespace korva::launch
