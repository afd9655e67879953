#include "core/random_access_file.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <algorithm>

#include "core/errors.h"
#include "core/os_error.h"
#include "core/path_text.h"

namespace korva::core {

namespace {

// Refuses a read that would reach outside the size taken when the file was opened.
void check_inside(std::int64_t offset, std::size_t length, std::int64_t size) {
    if (offset < 0 || offset > size || static_cast<std::uint64_t>(size - offset) < length)
        throw ValueError("Read outside the file");
}

[[noreturn]] void throw_changed() {
    throw IntegrityError("File changed while it was read");
}

}  // namespace

#ifdef _WIN32

RandomAccessFile::RandomAccessFile(const std::filesystem::path& path) : name_(utf8_of(path)) {
    // Backup semantics open a directory too, so that it is refused below as what it is rather
    // than failing as "access denied"; a directory is a disk object like a file.
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) throw last_os_error("Cannot open " + name_);
    file_ = FileHandle(handle);
    FILE_BASIC_INFO info{};
    if (GetFileType(handle) != FILE_TYPE_DISK ||
        !GetFileInformationByHandleEx(handle, FileBasicInfo, &info, sizeof info) ||
        (info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        throw ValueError("Not a regular file: " + name_);
    size_ = current_size();
}

std::int64_t RandomAccessFile::current_size() const {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file_.get(), &size)) throw last_os_error("Cannot read the size of " + name_);
    return size.QuadPart;
}

std::string RandomAccessFile::read_at(std::int64_t offset, std::size_t length) const {
    check_inside(offset, length, size_);
    std::string bytes(length, '\0');
    std::size_t done = 0;
    while (done < length) {
        const std::int64_t at = offset + static_cast<std::int64_t>(done);
        OVERLAPPED position{};
        position.Offset = static_cast<DWORD>(at & 0xffffffff);
        position.OffsetHigh = static_cast<DWORD>(at >> 32);
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(length - done, std::size_t{1} << 30));
        DWORD count = 0;
        if (!ReadFile(file_.get(), bytes.data() + done, want, &count, &position)) {
            if (GetLastError() == ERROR_HANDLE_EOF) throw_changed();
            throw last_os_error("Cannot read " + name_);
        }
        if (count == 0) throw_changed();
        done += count;
    }
    return bytes;
}

#else

RandomAccessFile::RandomAccessFile(const std::filesystem::path& path) : name_(utf8_of(path)) {
    file_ = FileHandle(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!file_.valid()) throw last_os_error("Cannot open " + name_);
    struct stat status {};
    if (::fstat(file_.get(), &status) != 0) throw last_os_error("Cannot read the size of " + name_);
    // Opened without blocking so that a pipe cannot hold the opening up; it is refused here.
    if (!S_ISREG(status.st_mode)) throw ValueError("Not a regular file: " + name_);
    size_ = static_cast<std::int64_t>(status.st_size);
}

std::int64_t RandomAccessFile::current_size() const {
    struct stat status {};
    if (::fstat(file_.get(), &status) != 0) throw last_os_error("Cannot read the size of " + name_);
    return static_cast<std::int64_t>(status.st_size);
}

std::string RandomAccessFile::read_at(std::int64_t offset, std::size_t length) const {
    check_inside(offset, length, size_);
    std::string bytes(length, '\0');
    std::size_t done = 0;
    while (done < length) {
        const ssize_t count =
            ::pread(file_.get(), bytes.data() + done, length - done, static_cast<off_t>(offset + done));
        if (count < 0) {
            if (errno == EINTR) continue;
            throw last_os_error("Cannot read " + name_);
        }
        if (count == 0) throw_changed();
        done += static_cast<std::size_t>(count);
    }
    return bytes;
}

#endif

}  // namespace korva::core
