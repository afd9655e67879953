/*
 * Gives the delivery code access to files under a root without passing through links. A relative
 * path is split by the path policy, its parent directory is checked and pinned, and the last
 * component is opened or inspected through that pin. The free functions handle single files.
 * DirectoryPins caches pinned parents by their relative directory, so many files in a few folders
 * share one pin each; once MAX_PINS are held, it syncs and drops them all. scratch_directory
 * builds directories level by level through pins, and AppendFile is the grow-only file behind
 * stages and logs, with Windows and POSIX bodies behind the same methods.
 */
#include "delivery/owned_files.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

#include "core/byte_stream.h"
#include "core/errors.h"
#include "core/file_removal.h"
#include "core/limits.h"
#include "core/os_error.h"
#include "core/path_text.h"
#include "core/relative_path.h"
#include "core/staged_file.h"
#include "delivery/state_layout.h"

namespace korva::delivery {

namespace fs = std::filesystem;

namespace {

// Shared by DirectoryPins::sha256 and both AppendFile constructors for anything under a name that
// is not a regular file.
constexpr const char* NOT_A_FILE = "Source is a reparse point/directory";

struct Located {
    fs::path directory;
    std::string name;
};

// The checked directory of a relative path and the path's last component.
Located locate(const fs::path& root, std::string_view relative) {
    // relative_parts checks the whole path and throws on a bad name before anything is touched;
    // its last part is the name. For "mods/a.jar" the directory is root/mods, checked by the
    // policy; for "a.jar" it is the absolute root itself.
    const std::vector<std::string> parts = core::relative_parts(relative);
    const std::size_t slash = relative.rfind('/');
    Located out;
    out.directory =
        slash == std::string_view::npos ? fs::absolute(root) : core::checked_path(root, relative.substr(0, slash));
    out.name = parts.back();
    return out;
}

}  // namespace

FileFacts file_facts(const fs::path& root, std::string_view relative) {
    const Located where = locate(root, relative);
    FileFacts facts;
    const fs::path path = where.directory / core::path_from_utf8(where.name);
    facts.kind = core::entry_kind(path);
    // The size is read only for a regular file; any other kind keeps size 0.
    if (facts.kind == core::EntryKind::file) facts.size = static_cast<std::int64_t>(fs::file_size(path));
    return facts;
}

std::optional<std::string> read_owned_file(const fs::path& root, std::string_view relative, std::int64_t limit) {
    const Located where = locate(root, relative);
    const fs::path path = where.directory / core::path_from_utf8(where.name);
    // Only a missing name answers nothing; any other kind goes on to open_regular_file, which is
    // where a directory or link is refused.
    if (core::entry_kind(path) == core::EntryKind::missing) return std::nullopt;
    const core::PinnedDirectory directory(where.directory);
    core::FileHandle file = core::open_regular_file(directory, where.name);
    core::FileSource source(file.get(), core::utf8_of(path));
    return core::read_limited(source, limit);
}

bool is_separate_spelling(const fs::path& root, std::string_view old_path, std::string_view new_path) {
    const fs::path old_file = core::checked_path(root, old_path);
    const fs::path new_file = core::checked_path(root, new_path);
    // A missing or non-regular old path is never separate, so nothing gets removed. A missing new
    // path means the old file stands alone.
    if (core::entry_kind(old_file) != core::EntryKind::file) return false;
    if (core::entry_kind(new_file) == core::EntryKind::missing) return true;
    std::error_code error;
    // equivalent asks whether both names reach one file, as on a disk that ignores case. If the
    // comparison itself fails, the answer is false and the file stays.
    return !fs::equivalent(old_file, new_file, error) && !error;
}

bool remove_old_spelling(const fs::path& root, std::string_view old_path, std::string_view new_path) {
    if (!is_separate_spelling(root, old_path, new_path)) return false;
    core::unlink_file(core::checked_path(root, old_path), true);
    return true;
}

std::string owned_file_sha256(const fs::path& root, std::string_view relative) {
    const Located where = locate(root, relative);
    // Pins the parent anew on each call; DirectoryPins::sha256 reuses its pins when many files are
    // hashed.
    return sha256_in(core::PinnedDirectory(where.directory), where.name);
}

std::string sha256_in(const core::PinnedDirectory& directory, std::string_view name) {
    core::FileHandle file = core::open_regular_file(directory, name);
    core::FileSource source(file.get(), core::utf8_of(directory.path() / core::path_from_utf8(name)));
    core::Hasher hasher;
    char* const buffer = read_block<BlockUse::hashing>();
    while (std::size_t count = source.read_some(buffer, READ_BLOCK)) hasher.update(std::string_view(buffer, count));
    return hasher.hex_digest();
}

std::int64_t size_in(const core::PinnedDirectory& directory, std::string_view name) {
    // Reads the size through the directory's path with std::filesystem, not through the pin's
    // handle.
    return static_cast<std::int64_t>(fs::file_size(directory.path() / core::path_from_utf8(name)));
}

std::string_view file_name_of(std::string_view relative) {
    const std::size_t slash = relative.rfind('/');
    // "mods/a.jar" gives "a.jar"; a path without a slash comes back whole.
    return slash == std::string_view::npos ? relative : relative.substr(slash + 1);
}

const core::PinnedDirectory* DirectoryPins::parent_of(std::string_view relative, bool create) {
    // Called only for its checks: an invalid path throws before any pin is looked up or made.
    core::relative_parts(relative);
    const std::size_t slash = relative.rfind('/');
    // The key is the parent's relative text, empty for a file at the root, so "mods/a.jar" and
    // "mods/b.jar" share the "mods" pin.
    const std::string directory(slash == std::string_view::npos ? std::string_view() : relative.substr(0, slash));
    if (auto found = pins_.find(directory); found != pins_.end()) return &found->second;
    const fs::path path = directory.empty() ? fs::absolute(root_) : core::checked_path(root_, directory);
    // Without create, a parent that is missing or not a directory answers nullptr and is not
    // cached, so a later call checks it again.
    if (!create && core::entry_kind(path) != core::EntryKind::directory) return nullptr;
    // A tree of many folders must not run out of descriptors; renames in the pins let go must
    // still become durable.
    if (pins_.size() >= MAX_PINS) {
        sync_all();
        // Clearing lets go of every held pin, and that is what ends the validity of pointers
        // returned earlier.
        pins_.clear();
    }
    // With MAX_PINS at 64, the 65th distinct directory finds 64 pins held, drops them, and starts
    // a new cache of one.
    return &pins_.emplace(directory, core::PinnedDirectory(path, create)).first->second;
}

FileFacts DirectoryPins::facts(std::string_view relative) {
    FileFacts facts;
    const core::PinnedDirectory* directory = parent_of(relative);
    // A missing parent means the file is missing too: kind stays missing and size stays 0.
    if (!directory) return facts;
    const std::string_view name = file_name_of(relative);
    facts.kind = directory->kind(name);
    if (facts.kind == core::EntryKind::file) facts.size = size_in(*directory, name);
    return facts;
}

std::string DirectoryPins::sha256(std::string_view relative) {
    const core::PinnedDirectory* directory = parent_of(relative);
    // A missing parent is reported with the same error as a non-regular file.
    if (!directory) throw ValueError(NOT_A_FILE);
    return sha256_in(*directory, file_name_of(relative));
}

void DirectoryPins::sync_all() const {
    // Syncs only the pins still held; pins already let go were synced before they were dropped.
    for (const auto& [name, directory] : pins_) directory.sync();
}

core::PinnedDirectory scratch_directory(const core::PinnedDirectory& base, std::span<const std::string> parts) {
    if (parts.empty()) throw ValueError("Invalid relative path");
    std::optional<core::PinnedDirectory> current;
    // Each part is checked, created when missing, and then pinned through its parent's pin rather
    // than opened by a path string.
    for (const std::string& part : parts) {
        const core::PinnedDirectory& parent = current ? *current : base;
        if (!core::is_safe_component(part)) {
            // relative_parts is called on a rejected part only to raise its more specific message;
            // if it raises none, the generic error follows.
            core::relative_parts(part);  // its own message when it has one
            throw ValueError("Invalid relative path");
        }
        if (parent.kind(part) == core::EntryKind::missing) {
            const fs::path level = parent.path() / core::path_from_utf8(part);
#ifdef _WIN32
            // Losing a race to another creator is accepted through ERROR_ALREADY_EXISTS; child
            // then pins whatever is there.
            if (!CreateDirectoryW(core::extended_length(level).c_str(), nullptr) &&
                GetLastError() != ERROR_ALREADY_EXISTS)
                throw core::last_os_error("Cannot create " + core::utf8_of(level));
#else
            // mkdirat creates the level relative to the parent's descriptor, and the process umask
            // narrows 0777. EEXIST from a concurrent creator is accepted.
            if (::mkdirat(parent.descriptor(), part.c_str(), 0777) != 0 && errno != EEXIST)
                throw core::last_os_error("Cannot create " + core::utf8_of(level));
#endif
        }
        core::PinnedDirectory next = parent.child(part);
        current = std::move(next);
    }
    // parts is not empty, so current holds a value after the loop.
    return std::move(*current);
}

#ifdef _WIN32

namespace {
// An entry with either attribute, a reparse point or a directory, is refused after it is opened.
constexpr DWORD REPARSE_OR_DIRECTORY = FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY;
}  // namespace

AppendFile::AppendFile(const core::PinnedDirectory& directory, std::string_view name)
    : shown_(core::utf8_of(directory.path() / core::path_from_utf8(name))) {
    // OPEN_ALWAYS creates a missing file and opens an existing one without truncating it.
    // FILE_FLAG_OPEN_REPARSE_POINT opens a reparse point itself instead of its target, so the
    // attribute check can see it. FILE_SHARE_READ lets others read but not write while the handle
    // is open.
    file_ = core::FileHandle(CreateFileW(core::extended_length(directory.path() / core::path_from_utf8(name)).c_str(),
                                         GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                         FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file_.valid()) throw core::last_os_error("Cannot open " + shown_);
    FILE_ATTRIBUTE_TAG_INFO info{};
    if (!GetFileInformationByHandleEx(file_.get(), FileAttributeTagInfo, &info, sizeof info))
        throw core::last_os_error("Cannot inspect " + shown_);
    if (info.FileAttributes & REPARSE_OR_DIRECTORY) throw ValueError(NOT_A_FILE);
}

std::int64_t AppendFile::size() const {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file_.get(), &size)) throw core::last_os_error("Cannot inspect " + shown_);
    return size.QuadPart;
}

void AppendFile::hash_prefix(std::int64_t length, core::Hasher& hasher) const {
    LARGE_INTEGER start{};
    // Rewinds the shared file pointer first; append seeks to the end before each write, so the two
    // calls can alternate.
    if (!SetFilePointerEx(file_.get(), start, nullptr, FILE_BEGIN)) throw core::last_os_error("Cannot read " + shown_);
    core::FileSource source(file_.get(), shown_);
    char* const buffer = read_block<BlockUse::hashing>();
    while (length > 0) {
        const std::size_t count =
            source.read_some(buffer, static_cast<std::size_t>(std::min<std::int64_t>(length, READ_BLOCK)));
        // A file shorter than `length`, say 60 bytes when 100 are asked for, throws instead of
        // hashing a short prefix.
        if (count == 0) throw ValueError("Stage file ended early: " + shown_);
        hasher.update(std::string_view(buffer, count));
        length -= static_cast<std::int64_t>(count);
    }
}

void AppendFile::clear() {
    LARGE_INTEGER start{};
    // Moving the pointer to 0 and setting the end of file there empties the file.
    if (!SetFilePointerEx(file_.get(), start, nullptr, FILE_BEGIN) || !SetEndOfFile(file_.get()))
        throw core::last_os_error("Cannot empty " + shown_);
}

void AppendFile::append(std::string_view bytes) {
    LARGE_INTEGER none{};
    // Seeking to the end before each write keeps appends after the content, even after hash_prefix
    // has moved the pointer.
    if (!SetFilePointerEx(file_.get(), none, nullptr, FILE_END)) throw core::last_os_error("Cannot write " + shown_);
    core::FileSink(file_.get(), shown_).write(bytes);
}

// Windows has no write-back hint that does not wait; replace_in flushes the file through its
// own handle before the rename into place.
void AppendFile::start_writeback() {}

#else

AppendFile::AppendFile(const core::PinnedDirectory& directory, std::string_view name)
    : shown_(core::utf8_of(directory.path() / core::path_from_utf8(name))) {
    // O_NONBLOCK keeps a FIFO planted under the name from blocking the open; it is refused below.
    file_ = core::FileHandle(::openat(directory.descriptor(), std::string(name).c_str(),
                                      O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644));
    if (!file_.valid()) {
        // O_NOFOLLOW makes openat fail with ELOOP on a symbolic link at the name, and that is
        // reported as not a file rather than as an OS error.
        if (errno == ELOOP) throw ValueError(NOT_A_FILE);
        throw core::last_os_error("Cannot open " + shown_);
    }
    struct stat info {};
    if (::fstat(file_.get(), &info) != 0) throw core::last_os_error("Cannot inspect " + shown_);
    // A FIFO, device or directory opened this far is refused here.
    if (!S_ISREG(info.st_mode)) throw ValueError(NOT_A_FILE);
    // Clearing O_NONBLOCK once the regular-file check passes lets later reads and writes block
    // normally.
    const int flags = ::fcntl(file_.get(), F_GETFL);
    if (flags < 0 || ::fcntl(file_.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        throw core::last_os_error("Cannot open " + shown_);
}

std::int64_t AppendFile::size() const {
    struct stat info {};
    if (::fstat(file_.get(), &info) != 0) throw core::last_os_error("Cannot inspect " + shown_);
    return static_cast<std::int64_t>(info.st_size);
}

void AppendFile::hash_prefix(std::int64_t length, core::Hasher& hasher) const {
    char* const buffer = read_block<BlockUse::hashing>();
    std::int64_t offset = 0;
    while (offset < length) {
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(length - offset, READ_BLOCK));
        // pread reads at an explicit offset and leaves the file offset untouched. On EINTR the
        // same chunk is read again.
        const ssize_t count = ::pread(file_.get(), buffer, want, offset);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) throw core::last_os_error("Cannot read " + shown_);
        if (count == 0) throw ValueError("Stage file ended early: " + shown_);
        hasher.update(std::string_view(buffer, static_cast<std::size_t>(count)));
        offset += count;
    }
}

void AppendFile::clear() {
    // ftruncate leaves the offset where it was; append seeks to the end, so the next write still
    // starts at 0.
    if (::ftruncate(file_.get(), 0) != 0) throw core::last_os_error("Cannot empty " + shown_);
}

void AppendFile::append(std::string_view bytes) {
    if (::lseek(file_.get(), 0, SEEK_END) < 0) throw core::last_os_error("Cannot write " + shown_);
    core::FileSink(file_.get(), shown_).write(bytes);
}

void AppendFile::start_writeback() {
#ifdef __linux__
    // With offset and length 0, sync_file_range starts write-out of the whole file and returns
    // without waiting. Other POSIX systems do nothing here.
    if (::sync_file_range(file_.get(), 0, 0, SYNC_FILE_RANGE_WRITE) != 0)
        throw core::last_os_error("Cannot write back " + shown_);
#endif
}

#endif

}  // namespace korva::delivery
