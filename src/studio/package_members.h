#pragma once
// The entries of a submission package as a reviewer's machine must see them: checked from the
// central directory before anything is inflated, looked up by index so that every check reads
// the very entry it names, and read no further than their declared sizes and the package caps.

#include <zip.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/byte_stream.h"
#include "core/zip_member.h"

namespace korva::studio {

struct PackageMember {
    zip_uint64_t index = 0;
    std::string name;       // as stored
    std::int64_t size = 0;  // declared uncompressed size
    bool directory = false;
};

struct PackageListing {
    core::ZipArchive archive;
    std::vector<PackageMember> members;  // in archive order

    // The member named exactly `name` that is not a directory, or null.
    const PackageMember* find(std::string_view name) const;
};

// Opens the package and checks its central directory. Throws ValueError "Invalid submission
// package" (not a regular file of at most MAX_PACKAGE_BYTES, or not a readable ZIP archive),
// "Submission package exceeds limits" (more than MAX_PACKAGE_ENTRIES entries, or declared sizes
// together above MAX_PACKAGE_BYTES), "Unsafe submission path" (a file name that fails
// check_member_name, or any entry marked as a symbolic link) and "Submission package has
// duplicate entries" (two names equal, or equal under case folding).
PackageListing list_package(const std::filesystem::path& path);

// The member's bytes, at most min(declared size, `cap`) of them.
std::string read_member(zip_t* archive, const PackageMember& member, std::int64_t cap);

// The SHA-256 of the member, streamed into `copy` on the way when one is given; reads at most
// min(declared size, MAX_PACKAGE_BYTES) bytes.
std::string hash_member(zip_t* archive, const PackageMember& member, core::ByteSink* copy = nullptr);

}  // namespace korva::studio
