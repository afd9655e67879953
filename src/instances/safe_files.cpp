#include "instances/safe_files.h"

#include <algorithm>
#include <optional>

#include "core/errors.h"
#include "core/os_error.h"
#include "core/path_policy.h"
#include "core/path_text.h"
#include "core/pinned_directory.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#endif

namespace korva::instances {

namespace fs = std::filesystem;

namespace {

// The size of `name` in the pinned folder, never through a link; nothing when it is gone.
std::optional<std::int64_t> size_in(const core::PinnedDirectory& directory, const std::string& name) {
#ifdef _WIN32
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(directory.path() / core::path_from_utf8(name), ec);
    if (ec) return std::nullopt;
    return static_cast<std::int64_t>(size);
#else
    struct stat info {};
    if (::fstatat(directory.descriptor(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return std::nullopt;
        throw core::last_os_error("Cannot inspect " + core::utf8_of(directory.path() / core::path_from_utf8(name)));
    }
    if (!S_ISREG(info.st_mode)) throw ValueError("Symlink/junction/reparse point is not allowed");
    return static_cast<std::int64_t>(info.st_size);
#endif
}

// Lists and inspects each folder through a pinned handle, so a folder swapped for a link while the
// walk runs is never listed in its place: its entries are those of the folder that was checked.
void walk(const fs::path& root, const std::string& folder, const core::PinnedDirectory& directory,
          std::vector<SafeFile>& out) {
    std::vector<std::string> files;
    std::vector<std::string> subfolders;
    for (const std::string& name : directory.list()) {
        core::checked_path(root, folder + "/" + name);  // the path rules, for every entry
        switch (directory.kind(name)) {
            case core::EntryKind::file:
                files.push_back(name);
                break;
            case core::EntryKind::directory:
                subfolders.push_back(name);
                break;
            case core::EntryKind::link:
                throw ValueError("Symlink/junction/reparse point is not allowed");
            default:
                break;  // gone since it was listed, or a socket, pipe or device: no instance's file
        }
    }
    std::sort(files.begin(), files.end());
    for (const std::string& name : files) {
        std::string relative = folder + "/" + name;
        if (const std::optional<std::int64_t> size = size_in(directory, name))
            out.push_back({relative, root / core::path_from_utf8(relative), *size});
    }
    for (const std::string& name : subfolders) walk(root, folder + "/" + name, directory.child(name), out);
}

}  // namespace

std::vector<SafeFile> safe_files(const fs::path& root, std::span<const std::string_view> folders) {
    std::vector<SafeFile> out;
    for (std::string_view folder : folders) {
        const std::string name(folder);
        const fs::path path = core::checked_path(root, name);
        const core::EntryKind kind = core::entry_kind(path);
        // A link that appeared since the check is refused like any other, never taken for a
        // missing folder.
        if (kind == core::EntryKind::link) throw ValueError("Symlink/junction/reparse point is not allowed");
        if (kind != core::EntryKind::directory) continue;
        walk(root, name, core::PinnedDirectory(path), out);
    }
    return out;
}

}  // namespace korva::instances
