#pragma once
// One ZIP member written out as a new file below a root: the name checked by the path policy,
// the folders pinned as they are made, the file created exclusively and filled within the
// member's declared size. Shared by every unpacking of an archive into a staging directory.

#include <zip.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace korva::delivery {

struct ExtractedMember {
    std::string sha256;     // lower-case hex
    std::int64_t size = 0;  // bytes written
};

// Writes member `index` of `archive` to root/relative (a "/"-separated relative path) and answers
// its digest and size. Throws the path policy's errors, FileSystemError when anything
// already has that name, ValueError "File exceeds byte limit" when the member holds more than
// `size` bytes, and "Archive cannot be read".
ExtractedMember extract_member(zip_t* archive, zip_uint64_t index, std::int64_t size, const std::filesystem::path& root,
                               const std::string& relative);

}  // namespace korva::delivery
