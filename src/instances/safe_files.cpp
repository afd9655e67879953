#include "instances/safe_files.h"

#include <algorithm>
#include <optional>

#ifndef _WIN32
#include <sys/stat.h>

#include <cerrno>
#endif

#include "core/errors.h"
#include "core/path_policy.h"
#include "core/path_text.h"

namespace korva::instances {

namespace fs = std::filesystem;

namespace {

// The size of a file without following a link; nothing when it is gone.
std::optional<std::int64_t> size_of(const fs::path& path) {
#ifdef _WIN32
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);  // a reparse point was refused by the path check
    if (ec) return std::nullopt;
    return static_cast<std::int64_t>(size);
#else
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) return std::nullopt;
        throw FileSystemError::from_errno(errno, "Cannot inspect " + core::utf8_of(path));
    }
    return static_cast<std::int64_t>(info.st_size);
#endif
}

void walk(const fs::path& root, const std::string& folder, std::vector<SafeFile>& out) {
    const fs::path directory = core::checked_path(root, folder);
    std::vector<std::string> files;
    std::vector<std::string> subfolders;
    std::error_code ec;
    for (fs::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string relative = folder + "/" + core::utf8_of(it->path().filename());
        const fs::path entry = core::checked_path(root, relative);
        switch (core::entry_kind(entry)) {
            case core::EntryKind::file:
                files.push_back(relative);
                break;
            case core::EntryKind::directory:
                subfolders.push_back(relative);
                break;
            default:
                break;  // sockets, pipes and devices are no instance's files
        }
    }
    if (ec) throw FileSystemError(ec.value(), "Не удалось прочитать папку " + core::utf8_of(directory));
    std::sort(files.begin(), files.end());
    for (std::string& relative : files) {
        fs::path path = root / core::path_from_utf8(relative);
        if (const std::optional<std::int64_t> size = size_of(path))
            out.push_back({std::move(relative), std::move(path), *size});
    }
    for (const std::string& subfolder : subfolders) walk(root, subfolder, out);
}

}  // namespace

std::vector<SafeFile> safe_files(const fs::path& root, std::span<const std::string_view> folders) {
    std::vector<SafeFile> out;
    for (std::string_view folder : folders) {
        const std::string name(folder);
        if (core::entry_kind(core::checked_path(root, name)) != core::EntryKind::directory) continue;
        walk(root, name, out);
    }
    return out;
}

}  // namespace korva::instances
