#pragma once
// A file read at chosen offsets rather than front to back: for sending a large file in parts,
// some of them skipped, without holding it in memory. The size is taken once, when the file is
// opened, and every read stays inside it, so a file that shrinks or grows while it is read is
// noticed instead of being read past its old end.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "core/file_handle.h"

namespace korva::core {

class RandomAccessFile {
public:
    // Opens a regular file for reading. Throws FileSystemError when it cannot be opened and
    // ValueError "Not a regular file: <path>" for a directory, device or pipe.
    explicit RandomAccessFile(const std::filesystem::path& path);

    // The size at opening.
    std::int64_t size() const { return size_; }

    // Exactly `length` bytes from `offset`. The range must lie within [0, size()): ValueError
    // "Read outside the file" otherwise. A file that ends before the range does throws
    // IntegrityError "File changed while it was read"; OS failures throw FileSystemError.
    std::string read_at(std::int64_t offset, std::size_t length) const;

    // The size the file has now, asked of the open handle.
    std::int64_t current_size() const;

private:
    FileHandle file_;
    std::string name_;
    std::int64_t size_ = 0;
};

}  // namespace korva::core
