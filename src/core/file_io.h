#pragma once
// Plain whole-file reads and the durable whole-file write used for small state files.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace korva::core {

// The whole content of a file, or nothing when it does not exist. Other failures throw
// FileSystemError.
std::optional<std::string> read_file(const std::filesystem::path& path);

// A random lower-case hexadecimal text of the given length, for temporary file names.
std::string random_hex(std::size_t length);

// Replaces `path` with `bytes` so that a crash leaves the old or the new content: the parent
// directories are created, the bytes go to a new exclusive temporary file in the same directory
// named `<file name><temp_infix><random><temp_suffix>`, which is flushed, synced and renamed over
// the target, and the directory is synced after the rename. The temporary file is removed on
// every failure path. Failures throw FileSystemError. The mechanism is atomic_json's; unlike it,
// the directory's path may pass through links (for files outside the managed roots, such as the
// launcher's own configuration).
void write_file_atomically(const std::filesystem::path& path, std::string_view bytes, std::string_view temp_infix = ".",
                           std::string_view temp_suffix = ".tmp");

}  // namespace korva::core
