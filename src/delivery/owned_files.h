#pragma once
// Reading, hashing and writing files in a game directory the launcher owns, never through a
// link: paths pass the path policy and files are opened through pinned directories.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/file_handle.h"
#include "core/hasher.h"
#include "core/path_policy.h"
#include "core/pinned_directory.h"

namespace korva::delivery {

struct FileFacts {
    core::EntryKind kind = core::EntryKind::missing;
    std::int64_t size = 0;  // of a regular file
};

// What is at root/relative, the last level looked at without following it. Throws the path
// policy's errors for a bad name or a link above the last level.
FileFacts file_facts(const std::filesystem::path& root, std::string_view relative);

// The content of the regular file root/relative, or nothing when it does not exist. Throws
// ValueError "Source is a reparse point/directory" for anything but a regular file, and
// ValueError "Response exceeds byte limit" past `limit` bytes.
std::optional<std::string> read_owned_file(const std::filesystem::path& root, std::string_view relative,
                                           std::int64_t limit);

// The SHA-256 of the regular file root/relative, read in 1 MiB blocks.
std::string owned_file_sha256(const std::filesystem::path& root, std::string_view relative);

// After a release respelled a file's path in other letter case: whether `old_path` is a regular
// file of its own, not the very file at `new_path` (as it is on a disk that ignores case).
bool is_separate_spelling(const std::filesystem::path& root, std::string_view old_path, std::string_view new_path);

// Removes the file at `old_path` when is_separate_spelling holds; answers whether it removed one.
bool remove_old_spelling(const std::filesystem::path& root, std::string_view old_path, std::string_view new_path);

// The SHA-256 and the size of the regular file `name` in a pinned directory.
std::string sha256_in(const core::PinnedDirectory& directory, std::string_view name);
std::int64_t size_in(const core::PinnedDirectory& directory, std::string_view name);

// Pins the directory `parts` below `base`, creating missing levels inside their pinned parents
// without making the creation durable: for scratch trees whose loss in a crash costs nothing.
core::PinnedDirectory scratch_directory(const core::PinnedDirectory& base, std::span<const std::string> parts);

// The directories of one root, each checked and pinned once, for work on many files that share
// few directories: a sync or an audit touches thousands of files in a handful of folders.
class DirectoryPins {
public:
    explicit DirectoryPins(std::filesystem::path root) : root_(std::move(root)) {}

    // The pinned directory of a relative path's parent; nothing when it does not exist (or is
    // not a directory). With `create`, missing levels are made (durably). Valid until the next
    // call: at most MAX_PINS directories stay open, and the others are synced and let go.
    const core::PinnedDirectory* parent_of(std::string_view relative, bool create = false);

    FileFacts facts(std::string_view relative);
    std::string sha256(std::string_view relative);
    // Makes every rename and removal so far in the pinned directories durable.
    void sync_all() const;

    static constexpr std::size_t MAX_PINS = 64;

private:
    std::filesystem::path root_;
    std::map<std::string, core::PinnedDirectory> pins_;
};

// The last component of a relative path.
std::string_view file_name_of(std::string_view relative);

// A file that only grows, opened (created when missing) for reading and appending without
// following a link; anything but a regular file under its name is refused. A download's stage
// file and an operation's log are such files.
class AppendFile {
public:
    AppendFile(const core::PinnedDirectory& directory, std::string_view name);

    std::int64_t size() const;
    // Feeds the first `length` bytes of the file to `hasher`.
    void hash_prefix(std::int64_t length, core::Hasher& hasher) const;
    // Empties the file; later writes start at 0.
    void clear();
    // Writes after everything already in the file.
    void append(std::string_view bytes);
    // Lets the disk start writing the content back now, without waiting for it: the sync before
    // the file takes its final name then finds little left to do.
    void start_writeback();

private:
    std::string shown_;
    core::FileHandle file_;
};

}  // namespace korva::delivery
