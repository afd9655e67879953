#pragma once
// The check every ZIP archive passes before any member is extracted: too many entries, one
// oversized entry or an oversized total is refused from the central directory alone, before a
// single byte is inflated.

#include <zip.h>

#include <cstdint>

namespace korva::core {

// The sum of the declared uncompressed sizes of all entries of an open archive. Throws
// ValueError "Too many archive entries" (more than MAX_ARCHIVE_ENTRIES, checked before any size),
// "Archive file exceeds size limit" (an entry above MAX_FILE_BYTES or without a declared size)
// or "Archive exceeds extracted byte limit" (the running total above MAX_EXTRACTED_BYTES);
// "Archive cannot be read" when libzip cannot list the entries.
std::int64_t validate_archive(zip_t* archive);

}  // namespace korva::core
