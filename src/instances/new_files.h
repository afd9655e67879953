#pragma once
// Filling a new instance with files: each written into a file that did not exist before, and the
// lot made durable once at the end rather than one sync per file.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "core/byte_stream.h"
#include "core/pinned_directory.h"

namespace korva::instances {

// Writes new files below one root. Each folder is checked and pinned once and kept for the files
// that follow into it, so a tree of thousands of files costs a path check per folder rather than
// per file. A few folders are kept at a time, each holding a descriptor open. One writer per
// thread.
class NewFileWriter {
public:
    explicit NewFileWriter(std::filesystem::path root);

    // Writes at most `limit` bytes of `source` to root/relative as a new file (anything already
    // there fails the call), its folders made as needed and every path held to the path policy.
    void write(core::ByteSource& source, std::string_view relative, std::int64_t limit);

private:
    const core::PinnedDirectory& folder(std::string_view relative);

    std::filesystem::path root_;
    std::map<std::string, core::PinnedDirectory, std::less<>> folders_;  // by relative path, "" the root
};

// One file as NewFileWriter::write does it.
void write_new_file(core::ByteSource& source, const std::filesystem::path& root, std::string_view relative,
                    std::int64_t limit);

// Forces what write_new_file wrote below `root` to disk: on Linux one sync of the file system;
// elsewhere each file was flushed as it was closed.
void sync_written(const std::filesystem::path& root);

}  // namespace korva::instances
