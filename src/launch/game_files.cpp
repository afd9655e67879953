/*
 * Reads and writes single files given as full paths. Each path is split into its absolute parent
 * directory and its file name, and the name is checked against that directory. Reads then open the
 * file through a pinned directory with a byte limit, and writes replace the whole file through a
 * temporary.
 */
#include "launch/game_files.h"

#include "core/byte_stream.h"
#include "core/limits.h"
#include "core/path_policy.h"
#include "core/path_text.h"
#include "core/pinned_directory.h"
#include "core/staged_file.h"

namespace korva::launch {

namespace fs = std::filesystem;

namespace {

struct Location {
    fs::path directory;
    std::string name;
};

Location checked_location(const fs::path& path) {
    const fs::path absolute = fs::absolute(path);
    Location location{absolute.parent_path(), core::utf8_of(absolute.filename())};
    // Called only for its checks, which throw on a refused name; the returned path is not used.
    core::checked_path(location.directory, location.name);
    return location;
}

}  // namespace

bool game_file_exists(const fs::path& path) {
    return core::entry_kind(path) != core::EntryKind::missing;
}

bool is_game_file(const fs::path& path) {
    return core::entry_kind(path) == core::EntryKind::file;
}

std::optional<std::string> read_game_file(const fs::path& path, std::int64_t limit) {
    const Location location = checked_location(path);
    // Existence is tested after the path check, so a refused path throws rather than answering
    // nothing.
    if (!game_file_exists(path)) return std::nullopt;
    const core::PinnedDirectory directory(location.directory);
    const core::FileHandle file = core::open_regular_file(directory, location.name);
    const std::string shown = core::utf8_of(location.directory / core::path_from_utf8(location.name));
    core::FileSource source(file.get(), shown);
    try {
        return core::read_limited(source, limit);
    } catch (const ValueError&) {
        // read_limited's only ValueError is its byte limit; the source throws FileSystemError.
        throw OversizedFileError("File exceeds byte limit: " + shown);
    }
}

void write_game_file(const fs::path& path, std::string_view bytes) {
    const Location location = checked_location(path);
    const core::PinnedDirectory directory(location.directory, true);
    // The temporary's prefix is the final name plus a dot, e.g. options.txt.<random>.tmp.
    core::write_whole_file(directory, location.name, bytes, location.name + ".", ".tmp");
}

}  // namespace korva::launch
