#pragma once
// The one path policy for every directory the launcher owns: relative paths are portable,
// joined paths stay below their root, and no level of a path is a symbolic link, junction or
// other reparse point, a network share or a device path. Every check runs before anything is
// created, written, moved or deleted, so a refused path leaves the disk untouched.

#include <filesystem>
#include <set>
#include <span>
#include <string>
#include <string_view>

namespace korva::core {

// What a directory entry is, looked at without following links. On Windows any reparse point
// (symbolic link, junction, mount point) counts as a link.
enum class EntryKind { missing, directory, file, link, other };

// Throws FileSystemError for failures other than a missing entry.
EntryKind entry_kind(const std::filesystem::path& path);

// The absolute path root/relative, not resolved. Throws the ValueErrors of relative_parts;
// "Symlink/junction/reparse point is not allowed" when any existing level of the root or of
// the joined path is a link; "Path escapes its root" when the resolved path leaves the resolved
// root. On Windows also "UNC/network/device paths are not supported" and "Mapped network drives
// are not supported", and the root's own directory names must pass relative_parts. Levels that
// do not exist yet are fine.
std::filesystem::path checked_path(const std::filesystem::path& root, std::string_view relative);

// Checks a set of relative paths before any of them is written: each passes relative_parts and
// checked_path, starts with one of `allowed_roots` (case-sensitive: "Path is outside managed
// roots"), and no two are equal under Unicode full case folding ("Case-insensitive duplicate
// path"). Touches nothing.
void validate_paths(const std::filesystem::path& root, std::span<const std::string> paths,
                    const std::set<std::string>& allowed_roots);

// checked_path of a tree's top and of every entry below it, so that a tree holding one bad name
// or one link is refused as a whole. Returns the top's path.
std::filesystem::path checked_tree(const std::filesystem::path& root, std::string_view relative);

}  // namespace korva::core
