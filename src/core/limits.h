#pragma once
// The system-wide ceilings on what a peer, an archive or a user-chosen file can make the
// launcher hold in memory, write to disk or wait for, and the bounded operations that enforce
// them. Sizes are 64-bit throughout: archives and disks pass 4 GiB.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "core/byte_stream.h"

namespace korva::core {

class Hasher;

// Default ceiling of a response read whole into memory.
inline constexpr std::int64_t MAX_RESPONSE_BYTES = 4 * 1024 * 1024;
// Ceiling of any single file that is copied, downloaded or extracted, and of any archive entry.
inline constexpr std::int64_t MAX_FILE_BYTES = std::int64_t{1024} * 1024 * 1024;
// Ceiling of the number of entries (files and directories) of one ZIP archive.
inline constexpr std::int64_t MAX_ARCHIVE_ENTRIES = 50'000;
// Ceiling of the sum of the declared uncompressed sizes of one archive's entries.
inline constexpr std::int64_t MAX_EXTRACTED_BYTES = 4 * MAX_FILE_BYTES;
// Free space that must remain on a disk after the bytes about to be written.
inline constexpr std::int64_t DISK_MARGIN = 32 * 1024 * 1024;

using Timeout = std::chrono::steady_clock::duration;

// Everything `source` yields, at most `limit` bytes, read in blocks of at most 64 KiB. Throws
// ValueError "Response exceeds byte limit" as soon as more arrives, TimeoutError "Response
// exceeded its time budget" once `timeout` has passed, and the stream's own errors.
std::string read_limited(ByteSource& source, std::int64_t limit = MAX_RESPONSE_BYTES,
                         Timeout timeout = std::chrono::seconds(60));

// Streams `source` into `destination` in blocks of at most 256 KiB, feeding `digest` when given,
// and returns the number of bytes copied. Throws ValueError "File exceeds byte limit" before the
// block that crosses `limit` is written, TimeoutError "File transfer exceeded its time budget"
// when a read returns after `timeout`, and the streams' own errors. What was written stays
// written: callers copy into temporary files that they delete.
std::int64_t copy_limited(ByteSource& source, ByteSink& destination, std::int64_t limit = MAX_FILE_BYTES,
                          Hasher* digest = nullptr, Timeout timeout = std::chrono::seconds(300));

// Checks that the disk holding `path` (which need not exist yet) has room for `required` more
// bytes plus DISK_MARGIN. Throws StorageError "Selected disk is unavailable" when no ancestor
// of the path exists, and "Insufficient disk space for safe installation" when the space
// available to this user is short or `required` is negative.
void ensure_space(const std::filesystem::path& path, std::int64_t required);

}  // namespace korva::core
