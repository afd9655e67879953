#pragma once
// Reads and writes of the game's own files in a game directory the launcher owns (servers.dat,
// options.txt) and of the launcher's files beside them. Every access goes through the path
// policy: no level may be a link, reads are bounded, and writes replace the file atomically
// through an exclusive temporary, so a crash leaves the old content or the new.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/errors.h"

namespace korva::launch {

// A file larger than the reader's limit. Derives from ValueError, but is thrown only for the
// size, so callers can tell it from a refused path.
class OversizedFileError : public ValueError {
public:
    using ValueError::ValueError;
};

// True when something (a file, a directory, a link, anything) exists under the path.
bool game_file_exists(const std::filesystem::path& path);

// True when the path is a regular file, links not followed.
bool is_game_file(const std::filesystem::path& path);

// The whole file, or nothing when it does not exist. Throws the errors of checked_path, ValueError
// "Source is a reparse point/directory" for a link, a directory or another non-file,
// OversizedFileError "File exceeds byte limit: {path}" past `limit` bytes, and FileSystemError
// for operating-system failures.
std::optional<std::string> read_game_file(const std::filesystem::path& path, std::int64_t limit);

// Replaces the file with `bytes` through "<name>.<random>.tmp" beside it, creating missing
// directories. Throws the errors of checked_path and PinnedDirectory, and FileSystemError. On
// failure the old file stays in place and no temporary is left.
void write_game_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace korva::launch
