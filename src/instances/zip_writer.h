#pragma once
// Writing ZIP archives fast: every entry deflated, the blocks of each file compressed on every
// core at once and written in order, so a large snapshot costs a fraction of a serial deflate.
// Each file is read in 1 MiB blocks on the calling thread; each block is deflated on its own (or,
// when a sample of it does not compress, kept in stored blocks) and ends on a byte boundary, the
// entry closes with an empty final block, and the pieces make one valid deflate stream. Memory stays bounded by the
// blocks in flight, whatever the files' sizes. The archive layout itself (headers, ZIP64, central directory) is
// minizip's.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "core/file_handle.h"

namespace korva::core {
class Hasher;
}

namespace korva::instances {

// A regular file opened for an archive, with what the archive records of it.
struct ArchiveFile {
    core::FileHandle handle;
    std::int64_t size = 0;      // at the moment it was opened; the most that will be read
    std::int64_t modified = 0;  // seconds since the epoch
    std::uint32_t mode = 0644;  // permission bits as the platform gives them
};

// Opens root/relative, held to the path policy and never through a link (a link swapped in after
// the walk is refused here).
ArchiveFile open_archive_file(const std::filesystem::path& root, std::string_view relative);

// An already opened regular file with what the archive records of it; `context` names it in
// errors.
ArchiveFile archive_file(core::FileHandle handle, const std::string& context);

class ZipWriter {
public:
    // Writes a new archive into `file`, open for writing and empty, from its start; it must
    // outlive the writer. `context` names the archive in errors.
    ZipWriter(core::NativeFile file, std::string context);
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;
    // Stops the workers; an archive that was not finished is incomplete.
    ~ZipWriter();

    // Adds `bytes` as the entry `name` ("/"-separated), dated now.
    void add_bytes(std::string_view name, std::string_view bytes);
    // Adds at most `file.size` bytes of `file` as the entry `name`, read from its current position,
    // feeding `digest` with every byte taken when one is given.
    void add_file(std::string_view name, const ArchiveFile& file, core::Hasher* digest = nullptr);
    // Waits for every entry and writes the central directory; the archive is complete only then.
    // Throws the first failure of any entry (FileSystemError, ValueError "Cannot write archive").
    void finish();

private:
    struct Pipeline;
    std::unique_ptr<Pipeline> pipeline_;
};

}  // namespace korva::instances
