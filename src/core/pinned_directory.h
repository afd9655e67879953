#pragma once
// A directory held open for the length of a file operation. Everything done through it
// addresses the directory that was checked, whatever happens to its path meanwhile: on POSIX all
// work goes through the descriptor (openat, renameat, unlinkat), so a level swapped for a link
// after the check is never followed; on Windows every level from the drive root down is held
// open without delete sharing, so no level can be moved, deleted or replaced by a junction.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/path_policy.h"

namespace korva::core {

class PinnedDirectory {
public:
    // Checks the directory with checked_path and pins it, creating missing levels one at a time
    // inside the already pinned parent when `create` is set. Throws the errors of checked_path,
    // ValueError "Unsafe reparse point/non-directory in I/O path" when a level turns out to be a
    // link or not a directory while it is opened, and FileSystemError (a missing level without
    // `create` among them).
    explicit PinnedDirectory(const std::filesystem::path& directory, bool create = false);

    // A directory reached the ordinary way, links followed, with missing levels created: for the
    // few files outside the managed roots (the app data directory may sit behind a link, such as
    // a relocated home). Work through it is still pinned to the directory that was opened.
    static PinnedDirectory resolved(const std::filesystem::path& directory);

    PinnedDirectory(PinnedDirectory&& other) noexcept;
    PinnedDirectory& operator=(PinnedDirectory&& other) noexcept;
    PinnedDirectory(const PinnedDirectory&) = delete;
    PinnedDirectory& operator=(const PinnedDirectory&) = delete;
    ~PinnedDirectory();

    // The absolute, unresolved path this pin was made for.
    const std::filesystem::path& path() const { return path_; }

    // Pins an existing subdirectory, one name below this one; the same refusals as the
    // constructor.
    PinnedDirectory child(std::string_view name) const;

    // The names of the entries, without "." and "..".
    std::vector<std::string> list() const;
    EntryKind kind(std::string_view name) const;

    // Deletes a non-directory entry; returns false when it is missing and `missing_ok` is set.
    // Removing a link removes the link, never its target.
    bool remove_file(std::string_view name, bool missing_ok = false) const;
    void remove_directory(std::string_view name) const;
    // Moves the entry `name` into `to` under the same name, durably, as it is: a link moves as
    // the link, never its target, and the name is taken as listed, whatever the path rules say of
    // new names. Refuses (FileSystemError) when `to` already has an entry of that name.
    void move_entry(std::string_view name, const PinnedDirectory& to) const;

    // Renames the entry `from` to `to` in this directory, durably; refuses (FileSystemError) when
    // `to` exists, in the same step as the rename, so nothing of that name can be replaced.
    void rename_entry(std::string_view from, std::string_view to) const;

    // Makes renames, creations and removals of entries durable (POSIX; Windows keeps directory
    // metadata in its journal).
    void sync() const;
    // Makes everything written to this directory's file system durable, and answers true; false
    // where the system has no such call (Linux has), and each file must be synced on its own.
    bool sync_file_system() const;

#ifndef _WIN32
    int descriptor() const {
        return fd_;
    }
#endif

private:
    PinnedDirectory() = default;
    void close() noexcept;
    std::filesystem::path entry(std::string_view name) const;

    std::filesystem::path path_;
#ifdef _WIN32
    void pin_level(const std::filesystem::path& level);
    std::vector<void*> handles_;  // outermost first
#else
    int fd_ = -1;
#endif
};

// The pin of `directory` as a scope: `auto pin = pinned_directory(dir, true);`.
inline PinnedDirectory pinned_directory(const std::filesystem::path& directory, bool create = false) {
    return PinnedDirectory(directory, create);
}

}  // namespace korva::core
