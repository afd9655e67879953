#include "core/update_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#include <share.h>
#include <sys/locking.h>
#else
#include <sys/file.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <string>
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

bool try_lock(int fd) {
#ifdef _WIN32
    // The C runtime locks from the current position: the first byte, without waiting.
    return _lseek(fd, 0, SEEK_SET) == 0 && _locking(fd, _LK_NBLCK, 1) == 0;
#else
    // flock, not fcntl: fcntl locks do not conflict within one process, so two worker threads
    // would both get the lock.
    int result;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    return result == 0;
#endif
}

void unlock_and_close(int fd) noexcept {
#ifdef _WIN32
    if (_lseek(fd, 0, SEEK_SET) == 0) _locking(fd, _LK_UNLCK, 1);
#else
    ::flock(fd, LOCK_UN);
#endif
    close_file(fd);
}


}  // namespace

UpdateLock::UpdateLock(const fs::path& root) {
    fs::path absolute = fs::absolute(root);
    checked_path(absolute, UPDATE_LOCK_FILE);
    root_.emplace(absolute, true);
    lock_fd_ = open_lock_file(*root_);
    if (!try_lock(lock_fd_)) {
        // Any failure counts as contention: the caller cannot do anything better with it, and
        // proceeding without the lock is never an option.
        close_file(lock_fd_);
        lock_fd_ = -1;
        throw RuntimeError(std::string(UPDATE_LOCK_BUSY));
    }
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
