#include "core/update_lock.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <utility>

#include "core/errors.h"
#include "core/os_error.h"
#include "core/path_policy.h"
#include "core/path_text.h"

namespace korva::core {

namespace fs = std::filesystem;

namespace {

// Opened never to be written through, and never inheritable: a child that outlived a crashed
// launcher would otherwise keep the lock. A link or anything else that is not a plain file
// under the lock file's name is refused, never followed: the lock would otherwise live on, or
// create, a file elsewhere.
FileHandle open_lock_file(const PinnedDirectory& root) {
    const fs::path path = root.path() / UPDATE_LOCK_FILE;
#ifdef _WIN32
    // A lock needs only read access. The reparse point itself is opened (a dangling link's target
    // is never created) and refused below; a directory cannot be opened without backup semantics.
    FileHandle file(CreateFileW(extended_length(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.valid()) throw last_os_error("Cannot open " + utf8_of(path));
    FILE_ATTRIBUTE_TAG_INFO info{};
    const bool regular =
        GetFileType(file.get()) == FILE_TYPE_DISK &&
        GetFileInformationByHandleEx(file.get(), FileAttributeTagInfo, &info, sizeof info) &&
        !(info.FileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
#else
    // Opened for appending and reading, so nothing can ever truncate or overwrite it.
    // O_NONBLOCK: a FIFO planted under the lock file's name must not hang the opening.
    FileHandle file(::openat(root.descriptor(), std::string(UPDATE_LOCK_FILE).c_str(),
                             O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0644));
    if (!file.valid()) throw FileSystemError::from_errno(errno, "Cannot open " + utf8_of(path));
    struct stat info;
    const bool regular = ::fstat(file.get(), &info) == 0 && S_ISREG(info.st_mode);
#endif
    if (!regular) throw ValueError("Lock file is not a regular file: " + utf8_of(path));
    return file;
}

enum class LockMode { exclusive, shared };

bool try_lock(NativeFile fd, LockMode mode) {
#ifdef _WIN32
    // The first byte, without waiting; a shared lock admits other shared ones, as flock does.
    OVERLAPPED first{};
    DWORD flags = LOCKFILE_FAIL_IMMEDIATELY;
    if (mode == LockMode::exclusive) flags |= LOCKFILE_EXCLUSIVE_LOCK;
    return LockFileEx(fd, flags, 0, 1, 0, &first);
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

void unlock(NativeFile fd) noexcept {
#ifdef _WIN32
    OVERLAPPED first{};
    UnlockFileEx(fd, 0, 1, 0, &first);
#else
    ::flock(fd, LOCK_UN);
#endif
}

// Takes the lock for real. Only a probe ever holds it shared, and only for a moment: a lock that
// a shared one can still be added to is held by probes alone, so it is tried again rather than
// reported busy. A lock held for real refuses the shared one and is reported at once.
bool take_exclusive(NativeFile fd) {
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
    FileHandle file = open_lock_file(*root_);
    // Any failure counts as contention: the caller cannot do anything better with it, and
    // proceeding without the lock is never an option.
    if (!take_exclusive(file.get())) throw RuntimeError(std::string(UPDATE_LOCK_BUSY));
    lock_ = std::move(file);
}

bool update_lock_held(const fs::path& root) {
    const fs::path absolute = fs::absolute(root);
    if (entry_kind(checked_path(absolute, UPDATE_LOCK_FILE)) == EntryKind::missing) return false;
    const PinnedDirectory directory(absolute);
    const FileHandle file = open_lock_file(directory);
    const bool free = try_lock(file.get(), LockMode::shared);
    if (free) unlock(file.get());
    return !free;
}

UpdateLock::UpdateLock(UpdateLock&& other) noexcept : lock_(std::move(other.lock_)), root_(std::move(other.root_)) {
    other.root_.reset();
}

UpdateLock& UpdateLock::operator=(UpdateLock&& other) noexcept {
    if (this != &other) {
        release();
        lock_ = std::move(other.lock_);
        root_ = std::move(other.root_);
        other.root_.reset();
    }
    return *this;
}

UpdateLock::~UpdateLock() {
    release();
}

void UpdateLock::release() noexcept {
    if (lock_.valid()) unlock(lock_.get());
    lock_.reset();
    root_.reset();
}

}  // namespace korva::core
