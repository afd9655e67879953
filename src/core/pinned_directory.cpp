#include "core/pinned_directory.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <utility>

#include "core/errors.h"
#include "core/file_handle.h"
#include "core/os_error.h"
#include "core/path_text.h"

namespace korva::core {

namespace fs = std::filesystem;

namespace {
constexpr const char* UNSAFE_LEVEL = "Unsafe reparse point/non-directory in I/O path";
}  // namespace

PinnedDirectory::PinnedDirectory(PinnedDirectory&& other) noexcept : path_(std::move(other.path_)) {
#ifdef _WIN32
    handles_ = std::exchange(other.handles_, {});
#else
    fd_ = std::exchange(other.fd_, -1);
#endif
}

PinnedDirectory& PinnedDirectory::operator=(PinnedDirectory&& other) noexcept {
    if (this != &other) {
        close();
        path_ = std::move(other.path_);
#ifdef _WIN32
        handles_ = std::exchange(other.handles_, {});
#else
        fd_ = std::exchange(other.fd_, -1);
#endif
    }
    return *this;
}

PinnedDirectory::~PinnedDirectory() {
    close();
}

fs::path PinnedDirectory::entry(std::string_view name) const {
    return path_ / path_from_utf8(name);
}

#ifdef _WIN32

namespace {
constexpr DWORD PIN_ACCESS = 0x81;             // FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES
constexpr DWORD PIN_SHARE = 3;                 // read and write sharing; delete sharing withheld
constexpr DWORD PIN_FLAGS = 0x02200000;        // FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT
constexpr DWORD FOLLOWING_FLAGS = 0x02000000;  // FILE_FLAG_BACKUP_SEMANTICS only

FILE_ATTRIBUTE_TAG_INFO attribute_tag(HANDLE handle, const fs::path& path) {
    FILE_ATTRIBUTE_TAG_INFO info{};
    if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &info, sizeof info))
        throw last_os_error("Cannot inspect " + utf8_of(path));
    return info;
}
}  // namespace

PinnedDirectory::PinnedDirectory(const fs::path& directory, bool create) : path_(fs::absolute(directory)) {
    checked_path(path_, "probe");
    try {
        fs::path level = path_.root_path();
        pin_level(level);
        for (const fs::path& name : path_.relative_path()) {
            if (name.empty()) continue;
            level /= name;
            // One level at a time, each made inside a parent that is already pinned.
            if (create && !CreateDirectoryW(extended_length(level).c_str(), nullptr)) {
                const DWORD code = GetLastError();
                if (code != ERROR_ALREADY_EXISTS)
                    throw os_error(static_cast<int>(code), "Cannot create " + utf8_of(level));
            }
            pin_level(level);
        }
    } catch (...) {
        close();
        throw;
    }
}

void PinnedDirectory::pin_level(const fs::path& level) {
    HANDLE handle =
        CreateFileW(extended_length(level).c_str(), PIN_ACCESS, PIN_SHARE, nullptr, OPEN_EXISTING, PIN_FLAGS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) throw last_os_error("Cannot open " + utf8_of(level));
    handles_.push_back(handle);
    const FILE_ATTRIBUTE_TAG_INFO info = attribute_tag(handle, level);
    if ((info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || !(info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        throw ValueError(UNSAFE_LEVEL);
}

PinnedDirectory PinnedDirectory::resolved(const fs::path& directory) {
    PinnedDirectory pin;
    pin.path_ = fs::absolute(directory);
    std::error_code ec;
    fs::create_directories(pin.path_, ec);
    if (ec) throw FileSystemError(ec.value(), "Cannot create " + utf8_of(pin.path_) + ": " + ec.message());
    HANDLE handle = CreateFileW(extended_length(pin.path_).c_str(), PIN_ACCESS, PIN_SHARE, nullptr, OPEN_EXISTING,
                                FOLLOWING_FLAGS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) throw last_os_error("Cannot open " + utf8_of(pin.path_));
    pin.handles_.push_back(handle);
    if (!(attribute_tag(handle, pin.path_).FileAttributes & FILE_ATTRIBUTE_DIRECTORY)) throw ValueError(UNSAFE_LEVEL);
    return pin;
}

void PinnedDirectory::close() noexcept {
    while (!handles_.empty()) {
        CloseHandle(handles_.back());
        handles_.pop_back();
    }
}

PinnedDirectory PinnedDirectory::child(std::string_view name) const {
    PinnedDirectory pin;
    pin.path_ = entry(name);
    pin.pin_level(pin.path_);  // on failure the partly built pin closes what it opened
    return pin;
}

std::vector<std::string> PinnedDirectory::list() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(path_, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(utf8_of(it->path().filename()));
    if (ec) throw FileSystemError(ec.value(), "Cannot list " + utf8_of(path_) + ": " + ec.message());
    return names;
}

EntryKind PinnedDirectory::kind(std::string_view name) const {
    return entry_kind(entry(name));
}

bool PinnedDirectory::remove_file(std::string_view name, bool missing_ok) const {
    const fs::path target = entry(name);
    if (DeleteFileW(extended_length(target).c_str())) return true;
    const DWORD code = GetLastError();
    if (missing_ok && (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)) return false;
    throw os_error(static_cast<int>(code), "Cannot delete " + utf8_of(target));
}

void PinnedDirectory::remove_directory(std::string_view name) const {
    const fs::path target = entry(name);
    if (!RemoveDirectoryW(extended_length(target).c_str())) throw last_os_error("Cannot delete " + utf8_of(target));
}

void PinnedDirectory::move_entry(std::string_view name, const PinnedDirectory& to) const {
    const fs::path source = entry(name);
    const fs::path target = to.entry(name);
    // Without MOVEFILE_REPLACE_EXISTING an existing target refuses the move; a link moves as
    // the link.
    if (!MoveFileExW(extended_length(source).c_str(), extended_length(target).c_str(), MOVEFILE_WRITE_THROUGH))
        throw last_os_error("Cannot move " + utf8_of(source) + " to " + utf8_of(to.path()));
}

void PinnedDirectory::rename_entry(std::string_view from, std::string_view to) const {
    const fs::path source = entry(from);
    const fs::path target = entry(to);
    if (!MoveFileExW(extended_length(source).c_str(), extended_length(target).c_str(), MOVEFILE_WRITE_THROUGH))
        throw last_os_error("Cannot rename " + utf8_of(source) + " to " + utf8_of(target));
}

void PinnedDirectory::sync() const {}

bool PinnedDirectory::sync_file_system() const {
    return false;
}

#else

namespace {

constexpr int LEVEL_FLAGS = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// A level that is a link (refused by O_NOFOLLOW) or not a directory is refused as unsafe.
[[noreturn]] void throw_level_error(const fs::path& shown) {
    if (errno == ELOOP || errno == ENOTDIR) throw ValueError(UNSAFE_LEVEL);
    throw last_os_error("Cannot open " + shown.string());
}

}  // namespace

PinnedDirectory::PinnedDirectory(const fs::path& directory, bool create) : path_(fs::absolute(directory)) {
    checked_path(path_, "probe");
    // Walk down from "/" by descriptor: each level is looked up inside the level opened before
    // it and never through a link, so what is checked is what gets used.
    FileHandle current(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!current.valid()) throw last_os_error("Cannot open /");
    fs::path reached = "/";
    for (const fs::path& name : path_.relative_path()) {
        if (name.empty()) continue;
        reached /= name;
        int next = ::openat(current.get(), name.c_str(), LEVEL_FLAGS);
        if (next < 0 && errno == ENOENT && create) {
            if (::mkdirat(current.get(), name.c_str(), 0777) != 0 && errno != EEXIST)
                throw last_os_error("Cannot create " + reached.string());
            // The new level's own entry must survive a crash before anything inside it matters.
            if (::fsync(current.get()) != 0 && errno != EINVAL)
                throw last_os_error("Cannot sync " + reached.parent_path().string());
            next = ::openat(current.get(), name.c_str(), LEVEL_FLAGS);
        }
        if (next < 0) throw_level_error(reached);
        current = FileHandle(next);
    }
    fd_ = current.release();
}

PinnedDirectory PinnedDirectory::resolved(const fs::path& directory) {
    PinnedDirectory pin;
    pin.path_ = fs::absolute(directory);
    std::error_code ec;
    fs::create_directories(pin.path_, ec);
    if (ec) throw FileSystemError(ec.value(), "Cannot create " + pin.path_.string() + ": " + ec.message());
    pin.fd_ = ::open(pin.path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (pin.fd_ < 0) throw last_os_error("Cannot open " + pin.path_.string());
    return pin;
}

void PinnedDirectory::close() noexcept {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

PinnedDirectory PinnedDirectory::child(std::string_view name) const {
    PinnedDirectory pin;
    pin.path_ = entry(name);
    pin.fd_ = ::openat(fd_, std::string(name).c_str(), LEVEL_FLAGS);
    if (pin.fd_ < 0) throw_level_error(pin.path_);
    return pin;
}

std::vector<std::string> PinnedDirectory::list() const {
    // A fresh descriptor of the same directory: the directory stream takes ownership of it and
    // needs its own read position.
    const int copy = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (copy < 0) throw last_os_error("Cannot list " + path_.string());
    DIR* stream = ::fdopendir(copy);
    if (!stream) {
        const int code = errno;
        ::close(copy);
        throw os_error(code, "Cannot list " + path_.string());
    }
    std::vector<std::string> names;
    while (true) {
        errno = 0;
        const dirent* item = ::readdir(stream);
        if (!item) break;
        const std::string_view name = item->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    const int code = errno;
    ::closedir(stream);
    if (code != 0) throw os_error(code, "Cannot list " + path_.string());
    return names;
}

EntryKind PinnedDirectory::kind(std::string_view name) const {
    struct stat info {};
    if (::fstatat(fd_, std::string(name).c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return EntryKind::missing;
        throw last_os_error("Cannot inspect " + entry(name).string());
    }
    if (S_ISLNK(info.st_mode)) return EntryKind::link;
    if (S_ISDIR(info.st_mode)) return EntryKind::directory;
    if (S_ISREG(info.st_mode)) return EntryKind::file;
    return EntryKind::other;
}

bool PinnedDirectory::remove_file(std::string_view name, bool missing_ok) const {
    if (::unlinkat(fd_, std::string(name).c_str(), 0) == 0) return true;
    if (missing_ok && errno == ENOENT) return false;
    throw last_os_error("Cannot delete " + entry(name).string());
}

void PinnedDirectory::remove_directory(std::string_view name) const {
    if (::unlinkat(fd_, std::string(name).c_str(), AT_REMOVEDIR) != 0)
        throw last_os_error("Cannot delete " + entry(name).string());
}

void PinnedDirectory::move_entry(std::string_view name, const PinnedDirectory& to) const {
    const std::string entry_name(name);
    const auto fail = [&] { throw last_os_error("Cannot move " + entry(name).string() + " to " + to.path().string()); };
    // renameat would replace an entry of that name; nothing may be lost that way.
    struct stat existing {};
    if (::fstatat(to.fd_, entry_name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        fail();
    }
    if (::renameat(fd_, entry_name.c_str(), to.fd_, entry_name.c_str()) != 0) fail();
    to.sync();
    sync();
}

void PinnedDirectory::rename_entry(std::string_view from, std::string_view to) const {
    const std::string from_name(from), to_name(to);
    if (::renameat2(fd_, from_name.c_str(), fd_, to_name.c_str(), RENAME_NOREPLACE) != 0)
        throw last_os_error("Cannot rename " + entry(from).string() + " to " + entry(to).string());
    sync();
}

void PinnedDirectory::sync() const {
    // Some file systems cannot sync a directory and say so with EINVAL; there is nothing more
    // to do on those.
    if (::fsync(fd_) != 0 && errno != EINVAL) throw last_os_error("Cannot sync " + path_.string());
}

bool PinnedDirectory::sync_file_system() const {
#ifdef __linux__
    if (::syncfs(fd_) != 0) throw last_os_error("Cannot sync " + path_.string());
    return true;
#else
    return false;
#endif
}

#endif

}  // namespace korva::core
