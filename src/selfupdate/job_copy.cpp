/*
 * Makes verified copies of files. durable_copy opens the source and creates the target through
 * pinned directories, and streams the bytes through a hasher up to MAX_FILE_BYTES. It copies the
 * permission bits and syncs the file, then syncs its directory. Finally it re-hashes both files
 * against the streamed digest. A CopyGuard deletes the target unless every step passed. file_facts
 * reports the digest and size of an existing entry.
 */
#include "selfupdate/job_copy.h"

#include <memory>

#include "core/byte_stream.h"
#include "core/errors.h"
#include "core/file_handle.h"
#include "core/hasher.h"
#include "core/limits.h"
#include "core/os_error.h"
#include "core/path_policy.h"
#include "core/path_text.h"
#include "core/pinned_directory.h"
#include "core/staged_file.h"
#include "core/transaction_files.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace korva::selfupdate {

namespace fs = std::filesystem;

namespace {

std::string name_of(const fs::path& path) {
    return core::utf8_of(path.filename());
}

// On Windows only a flush happens and mode_like is unused. On POSIX the mask 07777 carries the
// setuid, setgid and sticky bits along with rwx. The fchmod runs before fsync, so the new mode is
// flushed with the data.
void sync_and_keep_mode(core::NativeFile mode_like, core::NativeFile target, const std::string& shown) {
#ifdef _WIN32
    (void)mode_like;
    if (!FlushFileBuffers(target)) throw core::last_os_error("Cannot sync " + shown);
#else
    struct stat facts {};
    if (::fstat(mode_like, &facts) != 0) throw core::last_os_error("Cannot inspect the mode for " + shown);
    if (::fchmod(target, facts.st_mode & 07777) != 0) throw core::last_os_error("Cannot set the mode of " + shown);
    if (::fsync(target) != 0) throw core::last_os_error("Cannot sync " + shown);
#endif
}

// Removes the half-made copy unless it was finished and verified.
struct CopyGuard {
    const core::PinnedDirectory& directory;
    std::string name;
    // This is set only after the final digest check. Any throw before that leaves it false, and
    // the destructor then removes the copy.
    bool done = false;
    ~CopyGuard() {
        if (done) return;
        try {
            directory.remove_file(name, true);
        } catch (...) {  // the copy's own failure is the one reported
        }
    }
};

}  // namespace

void durable_copy(const fs::path& source, const fs::path& target, const std::optional<fs::path>& mode_like) {
    const core::PinnedDirectory target_directory(target.parent_path());
    const core::PinnedDirectory source_directory(source.parent_path());
    const std::string source_name = name_of(source);
    // The result is discarded. The call is there for its throw when the path policy rejects the
    // name.
    core::checked_path(source_directory.path(), source_name);
    const std::string target_name = name_of(target);
    core::checked_path(target_directory.path(), target_name);

    const core::FileHandle input = core::open_regular_file(source_directory, source_name);
    core::FileHandle output = core::create_new_file(target_directory, target_name);
    // The guard is built only after exclusive creation succeeds. A target that already existed
    // makes create_new_file throw first, so the guard never deletes a file this call did not make.
    CopyGuard guard{target_directory, target_name};
    core::FileSource reader(input.get(), core::utf8_of(source));
    core::FileSink writer(output.get(), core::utf8_of(target));
    core::Hasher digest;
    core::copy_limited(reader, writer, core::MAX_FILE_BYTES, &digest);
    if (mode_like) {
        const core::PinnedDirectory directory(mode_like->parent_path());
        const core::FileHandle model = core::open_regular_file(directory, name_of(*mode_like));
        sync_and_keep_mode(model.get(), output.get(), core::utf8_of(target));
    } else {
        sync_and_keep_mode(input.get(), output.get(), core::utf8_of(target));
    }
    // The file is closed checked before the directory sync, so a late write error fails the copy
    // instead of passing silently.
    output.close_checked(core::utf8_of(target));
    target_directory.sync();

    const std::string copied = digest.hex_digest();
    // Re-reading the target proves the stored bytes match what was streamed. Re-reading the source
    // detects a source that changed after it was read. Either mismatch throws UNVERIFIED_COPY, and
    // the guard then removes the copy.
    if (core::file_transaction::hash_file(target_directory, target_name).sha256 != copied ||
        core::file_transaction::hash_file(source_directory, source_name).sha256 != copied)
        throw ValueError(std::string(UNVERIFIED_COPY));
    guard.done = true;
}

std::optional<FileFacts> file_facts(const fs::path& path) {
    const core::PinnedDirectory directory(path.parent_path());
    // Only a missing entry yields nothing; any other kind of entry is handed to hash_file.
    if (directory.kind(name_of(path)) == core::EntryKind::missing) return std::nullopt;
    const core::file_transaction::FileDigest digest = core::file_transaction::hash_file(directory, name_of(path));
    return FileFacts{digest.sha256, digest.size};
}

}  // namespace korva::selfupdate
