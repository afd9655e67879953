#include "core/staged_file.h"

#ifdef _WIN32
#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <algorithm>
#include <chrono>

#include "core/errors.h"
#include "core/fault_point.h"
#include "core/file_io.h"
#include "core/hasher.h"
#include "core/limits.h"
#include "core/os_error.h"
#include "core/path_text.h"

namespace korva::core {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* SOURCE_UNSAFE = "Source is a reparse point/directory";
constexpr std::size_t HASH_BLOCK = 1024 * 1024;
constexpr auto HASH_BUDGET = std::chrono::seconds(300);
constexpr int CREATE_ATTEMPTS = 16;

std::string shown(const PinnedDirectory& directory, std::string_view name) {
    return utf8_of(directory.path() / path_from_utf8(name));
}

// Hashes through the handle that will be renamed, so the content verified is the content that
// takes the target's name. Bounded in size and time: a staged file is ours, but its content may
// have come from anywhere.
void verify_digest(NativeFile file, const std::string& name, const std::string& expected) {
    FileSource source(file, name);
    Hasher hasher;
    std::string buffer(HASH_BLOCK, '\0');
    std::int64_t total = 0;
    const auto deadline = Clock::now() + HASH_BUDGET;
    while (true) {
        if (Clock::now() >= deadline) throw TimeoutError("Staged file verification exceeded its time budget");
        const std::size_t count = source.read_some(buffer.data(), buffer.size());
        total += static_cast<std::int64_t>(count);
        if (total > MAX_FILE_BYTES) throw ValueError("Staged file exceeds byte limit");
        if (count == 0) break;
        hasher.update(std::string_view(buffer.data(), count));
    }
    if (hasher.hex_digest() != expected) throw IntegrityError("Staged file hash mismatch");
}

FileHandle create_exclusive(const PinnedDirectory& directory, std::string_view prefix, std::string_view suffix,
                            std::string& name) {
    for (int attempt = 0;; ++attempt) {
        name = std::string(prefix) + random_hex(STAGED_RANDOM_LENGTH) + std::string(suffix);
#ifdef _WIN32
        HANDLE handle = CreateFileW(extended_length(directory.path() / path_from_utf8(name)).c_str(), GENERIC_WRITE, 0,
                                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) return FileHandle(handle);
        const DWORD code = GetLastError();
        const bool taken = code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS;
        if (!taken || attempt >= CREATE_ATTEMPTS)
            throw os_error(static_cast<int>(code), "Cannot create " + shown(directory, name));
#else
        const int fd =
            ::openat(directory.descriptor(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) return FileHandle(fd);
        if (errno != EEXIST || attempt >= CREATE_ATTEMPTS)
            throw last_os_error("Cannot create " + shown(directory, name));
#endif
    }
}

#ifdef _WIN32

constexpr DWORD RENAME_ACCESS = 0x80010000;  // GENERIC_READ | DELETE
constexpr DWORD RENAME_SHARE = 1;            // FILE_SHARE_READ: nobody may write, rename or delete meanwhile
constexpr DWORD REPARSE_OR_DIRECTORY = 0x410;
// A source is opened as it is, a link as the link, and a directory too (which needs backup
// semantics), so that both are refused as unsafe sources rather than failing as unreadable.
constexpr DWORD SOURCE_OPEN_FLAGS = FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS;
constexpr auto RENAME_RETRY_WINDOW = std::chrono::seconds(2);
constexpr DWORD RENAME_RETRY_PAUSE_MS = 50;

DWORD attributes_of(HANDLE file, const std::string& name) {
    FILE_ATTRIBUTE_TAG_INFO info{};
    if (!GetFileInformationByHandleEx(file, FileAttributeTagInfo, &info, sizeof info))
        throw last_os_error("Cannot inspect " + name);
    return info.FileAttributes;
}

// Renames through the handle, so the file that was opened and verified is the one that moves.
// A target that someone holds open for a moment (an antivirus scan, a search indexer) is
// retried for a short while.
void rename_by_handle(HANDLE file, const fs::path& target) {
    std::wstring name = target.wstring();
    std::replace(name.begin(), name.end(), L'/', L'\\');
    const std::size_t name_bytes = name.size() * sizeof(wchar_t);
    // The structure ends in the name; the zeroed buffer supplies its terminator.
    std::vector<std::byte> buffer(offsetof(FILE_RENAME_INFO, FileName) + name_bytes + sizeof(wchar_t));
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = TRUE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(name_bytes);
    std::memcpy(info->FileName, name.data(), name_bytes);
    const auto window_end = Clock::now() + RENAME_RETRY_WINDOW;
    while (!SetFileInformationByHandle(file, FileRenameInfo, info, static_cast<DWORD>(buffer.size()))) {
        const DWORD code = GetLastError();
        const bool transient =
            code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION;
        if (!transient || Clock::now() >= window_end)
            throw os_error(static_cast<int>(code), "Cannot replace " + utf8_of(target));
        Sleep(RENAME_RETRY_PAUSE_MS);
    }
}

#endif

}  // namespace

bool is_staged_name(std::string_view name, std::string_view prefix, std::string_view suffix) {
    if (name.size() != prefix.size() + STAGED_RANDOM_LENGTH + suffix.size()) return false;
    if (!name.starts_with(prefix) || !name.ends_with(suffix)) return false;
    const std::string_view random = name.substr(prefix.size(), STAGED_RANDOM_LENGTH);
    return std::all_of(random.begin(), random.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

StagedFile::StagedFile(const PinnedDirectory& directory, std::string_view prefix, std::string_view suffix)
    : directory_(directory),
      file_(create_exclusive(directory, prefix, suffix, name_)),
      sink_(file_.get(), shown(directory, name_)) {}

StagedFile::~StagedFile() {
    file_.reset();
    if (committed_) return;
    try {
        directory_.remove_file(name_, true);
    } catch (...) {
        // Already failing with the error that matters; a leftover temporary name is harmless
        // and carries no content anyone relies on.
    }
}

void StagedFile::finish(ContentSync sync) {
#ifdef _WIN32
    // Windows has no write-back hint: the content is flushed here when asked for, and otherwise
    // by replace_in before the rename.
    if (sync == ContentSync::at_finish && !FlushFileBuffers(file_.get()))
        throw last_os_error("Cannot sync " + shown(directory_, name_));
#else
    if (sync == ContentSync::scratch) {
        // Nothing to force.
    } else if (sync == ContentSync::at_finish) {
        if (::fsync(file_.get()) != 0) throw last_os_error("Cannot sync " + shown(directory_, name_));
    } else {
#ifdef __linux__
        if (::sync_file_range(file_.get(), 0, 0, SYNC_FILE_RANGE_WRITE) != 0)
            throw last_os_error("Cannot write back " + shown(directory_, name_));
#endif
    }
#endif
    file_.close_checked("Cannot close " + shown(directory_, name_));
}

void StagedFile::commit(std::string_view target_name, const std::optional<std::string>& expected_sha256,
                        DirectorySync sync) {
    fault_point("staged_file.before_rename");
    replace_in(directory_, name_, directory_, target_name, expected_sha256, sync);
    committed_ = true;
}

void StagedFile::commit_new(std::string_view target_name) {
    fault_point("staged_file.before_rename");
    directory_.rename_entry(name_, target_name);
    committed_ = true;
}

void StagedFile::commit_into(const PinnedDirectory& target_directory, std::string_view target_name,
                             const std::optional<std::string>& expected_sha256, DirectorySync sync) {
    fault_point("staged_file.before_rename");
    replace_in(directory_, name_, target_directory, target_name, expected_sha256, sync);
    committed_ = true;
}

std::filesystem::path StagedFile::path() const {
    return directory_.path() / path_from_utf8(name_);
}

void write_whole_file(const PinnedDirectory& directory, std::string_view name, std::string_view bytes,
                      std::string_view temp_prefix, std::string_view temp_suffix) {
    StagedFile staged(directory, temp_prefix, temp_suffix);
    staged.sink().write(bytes);
    // Synced once, by the rename's own sync: a sync at finish() as well would flush it twice.
    staged.finish(ContentSync::before_rename);
    staged.commit(name, std::nullopt);
}

#ifdef _WIN32

FileHandle open_regular_file(const PinnedDirectory& directory, std::string_view name) {
    const std::string shown_name = shown(directory, name);
    FileHandle file(CreateFileW(extended_length(directory.path() / path_from_utf8(name)).c_str(), GENERIC_READ,
                                FILE_SHARE_READ, nullptr, OPEN_EXISTING, SOURCE_OPEN_FLAGS | FILE_FLAG_SEQUENTIAL_SCAN,
                                nullptr));
    if (!file.valid()) throw last_os_error("Cannot open " + shown_name);
    if (attributes_of(file.get(), shown_name) & REPARSE_OR_DIRECTORY) throw ValueError(SOURCE_UNSAFE);
    return file;
}

void replace_in(const PinnedDirectory& from, std::string_view from_name, const PinnedDirectory& to,
                std::string_view to_name, const std::optional<std::string>& expected_sha256, DirectorySync sync) {
    const fs::path source_path = from.path() / path_from_utf8(from_name);
    const std::string shown_source = utf8_of(source_path);
    // Flushing needs write access to the handle; a scratch rename flushes nothing.
    const bool flushes = sync != DirectorySync::scratch;
    const DWORD access = flushes ? RENAME_ACCESS | GENERIC_WRITE : RENAME_ACCESS;
    FileHandle source(CreateFileW(extended_length(source_path).c_str(), access, RENAME_SHARE, nullptr, OPEN_EXISTING,
                                  SOURCE_OPEN_FLAGS, nullptr));
    if (!source.valid()) throw last_os_error("Cannot open " + shown_source);
    if (attributes_of(source.get(), shown_source) & REPARSE_OR_DIRECTORY) throw ValueError(SOURCE_UNSAFE);
    if (expected_sha256) verify_digest(source.get(), shown_source, *expected_sha256);
    // The rename through the handle does not flush: the content must be on disk before the file
    // takes its final name, or a power cut could leave the name with nothing behind it.
    if (flushes && !FlushFileBuffers(source.get())) throw last_os_error("Cannot sync " + shown_source);
    rename_by_handle(source.get(), to.path() / path_from_utf8(to_name));
}

FileHandle create_new_file(const PinnedDirectory& directory, std::string_view name) {
    const fs::path path = directory.path() / path_from_utf8(name);
    FileHandle file(CreateFileW(extended_length(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) throw last_os_error("Cannot create " + utf8_of(path));
    return file;
}

#else

FileHandle create_new_file(const PinnedDirectory& directory, std::string_view name) {
    FileHandle file(::openat(directory.descriptor(), std::string(name).c_str(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!file.valid()) throw last_os_error("Cannot create " + shown(directory, name));
    return file;
}

FileHandle open_regular_file(const PinnedDirectory& directory, std::string_view name) {
    // O_NONBLOCK keeps a FIFO planted under the name from blocking the open; it is refused below.
    FileHandle file(
        ::openat(directory.descriptor(), std::string(name).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.valid()) {
        if (errno == ELOOP) throw ValueError(SOURCE_UNSAFE);
        throw last_os_error("Cannot open " + shown(directory, name));
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) throw last_os_error("Cannot inspect " + shown(directory, name));
    if (!S_ISREG(info.st_mode)) throw ValueError(SOURCE_UNSAFE);
    return file;
}

void replace_in(const PinnedDirectory& from, std::string_view from_name, const PinnedDirectory& to,
                std::string_view to_name, const std::optional<std::string>& expected_sha256, DirectorySync sync) {
    const std::string source_name(from_name);
    const std::string target_name(to_name);
    const std::string shown_source = shown(from, from_name);
    FileHandle source = open_regular_file(from, from_name);
    if (expected_sha256) verify_digest(source.get(), shown_source, *expected_sha256);
    // fdatasync: the read above may have touched the access time, which is no reason to commit
    // the file system journal again; the content and its size are what must be on disk.
    if (sync != DirectorySync::scratch && sync != DirectorySync::content_by_caller && ::fdatasync(source.get()) != 0)
        throw last_os_error("Cannot sync " + shown_source);
    // POSIX cannot deny others the name while it is verified, as the Windows handle does; so
    // the name must still denote the file just verified and synced when it is renamed.
    struct stat verified {};
    struct stat current {};
    if (::fstat(source.get(), &verified) != 0 ||
        ::fstatat(from.descriptor(), source_name.c_str(), &current, AT_SYMLINK_NOFOLLOW) != 0)
        throw last_os_error("Cannot inspect " + shown_source);
    if (current.st_dev != verified.st_dev || current.st_ino != verified.st_ino)
        throw ValueError("Staged file was replaced during verification");
    if (::renameat(from.descriptor(), source_name.c_str(), to.descriptor(), target_name.c_str()) != 0)
        throw last_os_error("Cannot replace " + shown(to, to_name));
    if (sync != DirectorySync::after_rename) return;
    to.sync();
    if (from.path() != to.path()) from.sync();
}

#endif

}  // namespace korva::core
