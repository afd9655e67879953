#pragma once
// Deleting files and whole trees in directories the launcher owns, without ever following a
// link out of them.

#include <filesystem>
#include <string_view>

namespace korva::core {

// Deletes one file (never a directory) through its pinned parent. With `missing_ok`, a missing
// file or a missing parent is fine; otherwise a missing file throws FileSystemError (ENOENT, or
// ERROR_FILE_NOT_FOUND on Windows). Also throws the errors of checked_path and PinnedDirectory.
void unlink_file(const std::filesystem::path& path, bool missing_ok = false);

// Deletes the directory root/relative with everything in it. The whole tree is checked first
// (checked_tree), so a tree holding a link or a name the path rules refuse is left entirely
// untouched. A missing directory is fine. An OS error half-way leaves the entries removed so far
// removed and the rest in place.
void remove_owned_tree(const std::filesystem::path& root, std::string_view relative);

}  // namespace korva::core
