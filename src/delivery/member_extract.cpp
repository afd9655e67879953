/*
 * Extracts one ZIP member as a new file. It checks the target path, pins the parent directory,
 * creates the file exclusively, and streams the member through a hasher into it, capped at the
 * declared size. A checked close comes before the digest and the written byte count are returned,
 * so a failed close throws instead of reporting a result.
 */
#include "delivery/member_extract.h"

#include "core/byte_stream.h"
#include "core/hasher.h"
#include "core/limits.h"
#include "core/path_policy.h"
#include "core/path_text.h"
#include "core/pinned_directory.h"
#include "core/staged_file.h"
#include "core/zip_member.h"
#include "delivery/owned_files.h"

namespace korva::delivery {

ExtractedMember extract_member(zip_t* archive, zip_uint64_t index, std::int64_t size, const std::filesystem::path& root,
                               const std::string& relative) {
    const std::filesystem::path target = core::checked_path(root, relative);
    const core::PinnedDirectory directory(target.parent_path(), true);
    core::FileHandle file = core::create_new_file(directory, file_name_of(relative));
    core::FileSink sink(file.get(), core::utf8_of(target));
    core::ZipMemberSource source(archive, index);
    core::Hasher hasher;
    const std::int64_t written = core::copy_limited(source, sink, size, &hasher);
    file.close_checked("Cannot close " + core::utf8_of(target));
    return {hasher.hex_digest(), written};
}

}  // namespace korva::delivery
