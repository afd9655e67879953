#pragma once
// The one walk over an instance's folders that snapshots, exports and imports use: every file
// below the named folders, each entry held to the path policy before anything of its folder is
// taken, so a link, junction or reparse point anywhere in a tree fails the whole walk.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korva::instances {

struct SafeFile {
    std::string relative;  // below the root, "/"-separated
    std::filesystem::path path;
    std::int64_t size = 0;  // as the walk found it, never through a link
};

// The files below `folders` of `root`: folders in the given order (a missing one, or one that is
// not a folder, is skipped), each tree walked top-down without following links; within a folder
// its files in ascending name order (by code point), then its subfolders in the order the file
// system lists them. A file that vanishes during the walk is left out. Throws the path policy's errors and
// FileSystemError.
std::vector<SafeFile> safe_files(const std::filesystem::path& root, std::span<const std::string_view> folders);

}  // namespace korva::instances
