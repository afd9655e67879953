#pragma once
// The one mechanism behind every durable file write of the launcher: a new, exclusively created
// file in a pinned directory, written, synced to disk, verified and renamed over its target, and
// removed again on every path that does not end in that rename.

#include <optional>
#include <string>
#include <string_view>

#include "core/byte_stream.h"
#include "core/file_handle.h"
#include "core/pinned_directory.h"

namespace korva::core {

// The names atomic_copy gives its temporaries: COPY_PREFIX, the random part, TEMP_SUFFIX.
inline constexpr std::string_view COPY_PREFIX = "copy-";
inline constexpr std::string_view TEMP_SUFFIX = ".tmp";

// Length of the random part of a staged file's name (lower-case hexadecimal).
inline constexpr std::size_t STAGED_RANDOM_LENGTH = 12;

// True when `name` has exactly the form of a staged file made with `prefix` and `suffix`: what
// recovery code may clear after a crash without touching anything else.
bool is_staged_name(std::string_view name, std::string_view prefix, std::string_view suffix);

// Who makes a rename durable in its directories: replace_in itself, or a caller that renames many
// files into one directory and syncs it once before anything relies on the new names. A scratch
// rename is made durable by nobody, content included: for staging trees that a crash discards
// and whose files are copied durably elsewhere before anything relies on them. With
// `content_by_caller`, the caller has also made the content durable already (one sync of the
// whole file system for a batch of files); Windows, which has no such sync, still flushes each.
enum class DirectorySync { after_rename, by_caller, content_by_caller, scratch };

// When a staged file's content is forced to disk: at finish(), or only by the sync that
// replace_in does before a rename that is not a scratch one. Deferring lets a batch of staged
// files be written back together, so that those syncs find their data already on disk and the
// file system commits its journal once for the batch rather than once per file. A scratch file
// (see DirectorySync::scratch) is never forced: it may be gone before it would reach the disk.
enum class ContentSync { at_finish, before_rename, scratch };

class StagedFile {
public:
    // Creates `<prefix><random><suffix>` exclusively (owner read and write only) in `directory`,
    // which must outlive this object.
    StagedFile(const PinnedDirectory& directory, std::string_view prefix, std::string_view suffix);
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;
    // Removes the file unless it was committed.
    ~StagedFile();

    const std::string& name() const { return name_; }
    ByteSink& sink() { return sink_; }
    // The open file, for writers that must seek (an archive patching its headers).
    NativeFile handle() const { return file_.get(); }

    // Flushes the content to disk (or starts writing it back, see ContentSync) and closes the
    // file; required before commit.
    void finish(ContentSync sync = ContentSync::at_finish);
    // Renames the finished file over `target_name` in the same directory (see replace_in).
    void commit(std::string_view target_name, const std::optional<std::string>& expected_sha256,
                DirectorySync sync = DirectorySync::after_rename);
    // Renames the finished file to `target_name` in the same directory, refusing (FileSystemError,
    // "File exists") in the same step when anything already has that name: for new files that
    // must never replace one, such as an export to a path the user chose.
    void commit_new(std::string_view target_name);
    // The same into another pinned directory on the same volume.
    void commit_into(const PinnedDirectory& target_directory, std::string_view target_name,
                     const std::optional<std::string>& expected_sha256,
                     DirectorySync sync = DirectorySync::after_rename);
    // The path the file has until it is committed, for readers that open files by name.
    std::filesystem::path path() const;

private:
    const PinnedDirectory& directory_;
    std::string name_;
    FileHandle file_;
    FileSink sink_;
    bool committed_ = false;
};

// Opens an existing regular file for reading without following a link. Throws ValueError
// "Source is a reparse point/directory" for a link, a directory or any other non-file.
FileHandle open_regular_file(const PinnedDirectory& directory, std::string_view name);

// Creates `name` in `directory` for writing (owner and others may read it); fails when anything
// already has that name, a link included.
FileHandle create_new_file(const PinnedDirectory& directory, std::string_view name);

// Renames `from_name` in `from` over `to_name` in `to`, atomically. When a digest is expected,
// the file is hashed first through the very handle that is renamed, within MAX_FILE_BYTES and a
// 300-second budget. The file is synced before the rename and, on POSIX, both directories after
// it (unless `sync` leaves that to the caller). Throws ValueError "Source is a reparse
// point/directory", IntegrityError "Staged file hash mismatch", ValueError "Staged file exceeds byte
// limit", TimeoutError
// "Staged file verification exceeded its time budget", and FileSystemError. On failure the target
// is as it was and the source keeps its name.
void replace_in(const PinnedDirectory& from, std::string_view from_name, const PinnedDirectory& to,
                std::string_view to_name, const std::optional<std::string>& expected_sha256,
                DirectorySync sync = DirectorySync::after_rename);

// Replaces `name` in `directory` with `bytes` through a staged file `<prefix><random><suffix>`.
void write_whole_file(const PinnedDirectory& directory, std::string_view name, std::string_view bytes,
                      std::string_view temp_prefix, std::string_view temp_suffix);

}  // namespace korva::core
