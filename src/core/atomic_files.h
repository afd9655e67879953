#pragma once
// Atomic replacement of files in directories the launcher owns: a crash leaves the old or the
// new content, never a mix, and nobody can swap a directory or the staged file underneath the
// operation while it runs. Every content that matters takes its final name through
// replace_file.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"

namespace korva::core {

// Renames the staged file `source` over `target`, both checked with checked_path and their
// directories pinned for the whole operation. With `expected_sha256` (lower-case hex) the file
// is hashed first, through the handle that is renamed, within MAX_FILE_BYTES and 300 seconds.
// Source and target lie on one volume. Throws the errors of checked_path and PinnedDirectory;
// ValueError "Source is a reparse point/directory", IntegrityError "Staged file hash mismatch",
// ValueError "Staged file exceeds byte limit"; TimeoutError "Staged file verification exceeded its time budget";
// FileSystemError. On failure the target is unchanged and the staged file keeps its name.
void replace_file(const std::filesystem::path& source, const std::filesystem::path& target,
                  const std::optional<std::string>& expected_sha256 = std::nullopt);

// Copies `source` to `target` through a temporary "copy-<random>.tmp" beside the target (its
// directory is created when missing), hashing on the way, and refuses a copy whose digest is not
// `expected_sha256` with IntegrityError "Backup hash mismatch". Also throws what replace_file and
// copy_limited throw. No temporary is left behind.
void atomic_copy(const std::filesystem::path& source, const std::filesystem::path& target,
                 const std::optional<std::string>& expected_sha256 = std::nullopt);

// The durable JSON write of the launcher: `data` in the file format of to_file_text, through an
// exclusive "<name><random>.tmp" beside the target (its directory is created when missing),
// synced and renamed over it. No temporary is left behind, whatever happens.
void atomic_json(const std::filesystem::path& path, const Json& data);

// True when `name` has the form of a temporary that atomic_copy creates, or that atomic_json
// creates for a target named `target_name`: for recovery code that clears what a crash left.
bool is_copy_temporary(std::string_view name);
bool is_json_temporary(std::string_view name, std::string_view target_name);

}  // namespace korva::core
