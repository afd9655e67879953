#pragma once
// The update lock: at most one install, update or repair runs on a directory at a time, across
// threads and processes (two launcher windows; the launcher and the copy of itself applying an
// update). It never waits for a holder: a second taker fails at once and the player is told, and
// looking whether it is held (update_lock_held) never makes a taker fail. The operating
// system drops the lock with its holder, so a crash never leaves a stale lock, and no child
// process of the holder ever inherits it.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "core/file_handle.h"
#include "core/pinned_directory.h"

namespace korva::core {

inline constexpr std::string_view UPDATE_LOCK_FILE = "update.lock";
inline constexpr std::string_view UPDATE_LOCK_BUSY = "Другая операция обновления уже выполняется";
// How long a taker tries again while only a look (update_lock_held) holds the lock, which lets
// go at once; a real holder is reported without waiting.
inline constexpr auto PROBE_GRACE = std::chrono::seconds(1);

// Holds the lock of one directory for as long as it lives. The lock file `update.lock` in the
// directory is created empty when missing and is never written, truncated or deleted; the
// lock lives on its open descriptor (a byte-range lock of its first byte on Windows). A link or
// anything but a plain file under that name is refused, never followed.
// Not re-entrant: a second UpdateLock of the same directory fails even in the same thread.
class UpdateLock {
public:
    // Takes the lock of `root`, creating the directory and its parents when missing. Throws
    // RuntimeError UPDATE_LOCK_BUSY when anyone holds it, the path policy's errors when the root
    // or the lock file lies behind a link, FileSystemError when they cannot be opened, ValueError
    // when the lock file is not a regular file.
    explicit UpdateLock(const std::filesystem::path& root);
    UpdateLock(UpdateLock&& other) noexcept;
    UpdateLock& operator=(UpdateLock&& other) noexcept;
    ~UpdateLock();

    UpdateLock(const UpdateLock&) = delete;
    UpdateLock& operator=(const UpdateLock&) = delete;

private:
    void release() noexcept;

    FileHandle lock_;
    std::optional<PinnedDirectory> root_;  // the locked directory stays pinned while locked
};

// Whether anyone holds the lock of `root`, answered without taking it: the look holds the lock
// shared for a moment, which a taker tries past. False when there is no lock file. Throws the
// path policy's errors and FileSystemError like the constructor.
bool update_lock_held(const std::filesystem::path& root);

// `auto lock = update_lock(root);` takes the lock for the rest of the scope.
inline UpdateLock update_lock(const std::filesystem::path& root) {
    return UpdateLock(root);
}

// Runs `body()` while holding the lock of `update_dir` and answers what it returns. The lock is
// released on every way out; the body's own failures pass through unchanged. The install,
// update and repair operations of a directory's owner run inside this:
//     return serialized(update_dir_, [&] { return install_locked(archive); });
template <class Body>
decltype(auto) serialized(const std::filesystem::path& update_dir, Body&& body) {
    UpdateLock lock(update_dir);
    return std::invoke(std::forward<Body>(body));
}

}  // namespace korva::core
