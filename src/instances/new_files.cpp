#include "instances/new_files.h"

#include "core/limits.h"
#include "core/os_error.h"
#include "core/path_policy.h"
#include "core/path_text.h"
#include "core/pinned_directory.h"
#include "core/staged_file.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace korva::instances {

namespace fs = std::filesystem;

void write_new_file(core::ByteSource& source, const fs::path& root, std::string_view relative, std::int64_t limit) {
    const fs::path target = core::checked_path(root, relative);
    const core::PinnedDirectory directory(target.parent_path(), true);
    core::FileHandle file = core::create_new_file(directory, core::utf8_of(target.filename()));
    core::FileSink sink(file.get(), core::utf8_of(target));
    core::copy_limited(source, sink, limit);
#if defined(_WIN32)
    if (!FlushFileBuffers(file.get())) throw core::last_os_error("Cannot sync " + core::utf8_of(target));
#elif !defined(__linux__)
    if (::fsync(file.get()) != 0) throw core::last_os_error("Cannot sync " + core::utf8_of(target));
#endif
    file.close_checked("Cannot close " + core::utf8_of(target));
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
