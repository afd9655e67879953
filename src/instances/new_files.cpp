/*
 * Writes files that must not already exist below one root, reusing a small cache of pinned folders
 * so consecutive files in one folder share a single path check. write resolves the folder, creates
 * the file through that folder's handle, copies a bounded amount of data into it and closes it
 * with errors checked; sync_written then makes the whole tree durable where per-file syncs were
 * skipped.
 */
#include "instances/new_files.h"

#include "core/limits.h"
#include "core/os_error.h"
#include "core/path_policy.h"
#include "core/path_text.h"
#include "core/pinned_directory.h"
#include "core/relative_path.h"
#include "core/staged_file.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace korva::instances {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t KEPT_FOLDERS = 16;

}  // namespace

NewFileWriter::NewFileWriter(fs::path root) : root_(std::move(root)) {}

const core::PinnedDirectory& NewFileWriter::folder(std::string_view relative) {
    auto known = folders_.find(relative);
    if (known == folders_.end()) {
        // Files come grouped by folder in archive order: the ones seen last are the ones reused.
        if (folders_.size() >= KEPT_FOLDERS) folders_.clear();
        const fs::path path = relative.empty() ? root_ : core::checked_path(root_, relative);
        known = folders_.emplace(std::string(relative), core::PinnedDirectory(path, true)).first;
    }
    return known->second;
}

void NewFileWriter::write(core::ByteSource& source, std::string_view relative, std::int64_t limit) {
    const std::string name = core::relative_parts(relative).back();  // the whole path's names checked
    const std::size_t slash = relative.rfind('/');
    const core::PinnedDirectory& directory = folder(slash == std::string_view::npos ? "" : relative.substr(0, slash));
    const std::string target = core::utf8_of(directory.path() / core::path_from_utf8(name));
    core::FileHandle file = core::create_new_file(directory, name);
    core::FileSink sink(file.get(), target);
    core::copy_limited(source, sink, limit);
#if defined(_WIN32)
    if (!FlushFileBuffers(file.get())) throw core::last_os_error("Cannot sync " + target);
#elif !defined(__linux__)
    if (::fsync(file.get()) != 0) throw core::last_os_error("Cannot sync " + target);
#endif
    file.close_checked("Cannot close " + target);
}

void write_new_file(core::ByteSource& source, const fs::path& root, std::string_view relative, std::int64_t limit) {
    NewFileWriter(root).write(source, relative, limit);
}

void sync_written(const fs::path& root) {
#if defined(__linux__)
    const core::PinnedDirectory directory(root);
    if (::syncfs(directory.descriptor()) != 0) throw core::last_os_error("Cannot sync " + core::utf8_of(root));
#else
    (void)root;
#endif
}

}  // namespace korva::instances
