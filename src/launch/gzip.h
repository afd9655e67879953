#pragma once
// Bounded gzip decompression for the game's own files. A few kilobytes of gzip can claim
// gigabytes of output, so the output is capped while it is produced, never after.

#include <cstddef>
#include <string>
#include <string_view>

namespace korva::launch {

// True when the bytes begin with the gzip signature 1F 8B.
bool has_gzip_signature(std::string_view bytes);

// The decompressed content of gzip data: one member or several in a row, as Java's
// GZIPInputStream reads them (bytes after the last member that do not start another one are
// ignored, as there). Throws ValueError "Invalid gzip data" for damaged or truncated data and
// "Decompressed data exceeds its size limit" as soon as the output would pass `limit` bytes.
std::string gunzip(std::string_view data, std::size_t limit);

}  // namespace korva::launch
