#include "core/update_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#include <share.h>
#include <windows.h>
#else
#include <sys/file.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <utility>

#include "core/errors.h"
#include "core/path_policy.h"

namespace korva::core {

namespace fs = std::filesystem;

namespace {

void close_file(int fd) noexcept {
#ifdef _WIN32
    _close(fd);
#else
    ::close(fd);
#endif
}

// Opened for appending and reading, so nothing can ever truncate or overwrite it, and never
// inheritable: a child that outlived a crashed launcher would otherwise keep the lock.
int open_lock_file(const PinnedDirectory& root) {
    fs::path path = root.path() / UPDATE_LOCK_FILE;
#ifdef _WIN32
    int fd = -1;
    errno_t error = _wsopen_s(&fd, path.c_str(), _O_RDWR | _O_APPEND | _O_CREAT | _O_BINARY | _O_NOINHERIT, _SH_DENYNO,
                              _S_IREAD | _S_IWRITE);
    if (error != 0) throw FileSystemError::from_errno(error, "Cannot open " + path.string());
    struct _stat64 info;
    bool regular = _fstat64(fd, &info) == 0 && (info.st_mode & _S_IFMT) == _S_IFREG;
#else
    // O_NONBLOCK: a FIFO planted under the lock file's name must not hang the opening.
    int fd = ::openat(root.descriptor(), std::string(UPDATE_LOCK_FILE).c_str(),
                      O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) throw FileSystemError::from_errno(errno, "Cannot open " + path.string());
    struct stat info;
    bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
#endif
    if (!regular) {
        close_file(fd);
        throw ValueError("Lock file is not a regular file: " + path.string());
    }
    return fd;
}

enum class LockMode { exclusive, shared };

bool try_lock(int fd, LockMode mode) {
#ifdef _WIN32
    // The first byte, without waiting; a shared lock admits other shared ones, as flock does.
    HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    OVERLAPPED first{};
    DWORD flags = LOCKFILE_FAIL_IMMEDIATELY;
    if (mode == LockMode::exclusive) flags |= LOCKFILE_EXCLUSIVE_LOCK;
    return file != INVALID_HANDLE_VALUE && LockFileEx(file, flags, 0, 1, 0, &first);
#else
    // flock, not fcntl: fcntl locks do not conflict within one process, so two worker threads
    // would both get the lock.
    const int operation = (mode == LockMode::exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    int result;
    do {
        result = ::flock(fd, operation);
    } while (result != 0 && errno == EINTR);
    return result == 0;
#endif
}

void unlock(int fd) noexcept {
#ifdef _WIN32
    HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    OVERLAPPED first{};
    if (file != INVALID_HANDLE_VALUE) UnlockFileEx(file, 0, 1, 0, &first);
#else
    ::flock(fd, LOCK_UN);
#endif
}

void unlock_and_close(int fd) noexcept {
    unlock(fd);
    close_file(fd);
}

// Takes the lock for real. Only a probe ever holds it shared, and only for a moment: a lock that
// a shared one can still be added to is held by probes alone, so it is tried again rather than
// reported busy. A lock held for real refuses the shared one and is reported at once.
bool take_exclusive(int fd) {
    const auto give_up = std::chrono::steady_clock::now() + PROBE_GRACE;
    while (true) {
        if (try_lock(fd, LockMode::exclusive)) return true;
        if (!try_lock(fd, LockMode::shared)) return false;
        unlock(fd);
        if (std::chrono::steady_clock::now() >= give_up) return false;
        std::this_thread::yield();
    }
}

}  // namespace

UpdateLock::UpdateLock(const fs::path& root) {
    fs::path absolute = fs::absolute(root);
    checked_path(absolute, UPDATE_LOCK_FILE);
    root_.emplace(absolute, true);
    lock_fd_ = open_lock_file(*root_);
    if (!take_exclusive(lock_fd_)) {
        // Any failure counts as contention: the caller cannot do anything better with it, and
        // proceeding without the lock is never an option.
        close_file(lock_fd_);
        lock_fd_ = -1;
        throw RuntimeError(std::string(UPDATE_LOCK_BUSY));
    }
}

bool update_lock_held(const fs::path& root) {
    const fs::path absolute = fs::absolute(root);
    if (entry_kind(checked_path(absolute, UPDATE_LOCK_FILE)) == EntryKind::missing) return false;
    const PinnedDirectory directory(absolute);
    const int fd = open_lock_file(directory);
    const bool free = try_lock(fd, LockMode::shared);
    if (free)
        unlock_and_close(fd);
    else
        close_file(fd);
    return !free;
}

UpdateLock::UpdateLock(UpdateLock&& other) noexcept
    : lock_fd_(std::exchange(other.lock_fd_, -1)), root_(std::move(other.root_)) {
    other.root_.reset();
}

UpdateLock& UpdateLock::operator=(UpdateLock&& other) noexcept {
    if (this != &other) {
        release();
        lock_fd_ = std::exchange(other.lock_fd_, -1);
        root_ = std::move(other.root_);
        other.root_.reset();
    }
    return *this;
}

UpdateLock::~UpdateLock() {
    release();
}

void UpdateLock::release() noexcept {
    if (lock_fd_ >= 0) unlock_and_close(lock_fd_);
    lock_fd_ = -1;
    root_.reset();
}

}  // namespace korva::core
