#pragma once
// Filling a new instance with files: each written into a file that did not exist before, and the
// lot made durable once at the end rather than one sync per file.

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "core/byte_stream.h"

namespace korva::instances {

// Writes at most `limit` bytes of `source` to root/relative as a new file (anything already there
// fails the call), its folders made as needed and every path held to the path policy.
void write_new_file(core::ByteSource& source, const std::filesystem::path& root, std::string_view relative,
                    std::int64_t limit);

// Forces what write_new_file wrote below `root` to disk: on Linux one sync of the file system;
// elsewhere each file was flushed as it was closed.
void sync_written(const std::filesystem::path& root);

}  // namespace korva::instances
