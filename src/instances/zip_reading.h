#pragma once
// Reading instance archives (snapshots and imports): the checked list of members, one member read
// whole within a cap, and many members written out at once as new files of an instance.

#include <zip.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "core/zip_member.h"

namespace korva::instances {

struct ArchiveMember {
    zip_uint64_t index = 0;
    std::string name;       // as stored
    std::int64_t size = 0;  // declared uncompressed size
    bool link = false;      // marked as a symbolic link
};

struct ReadArchive {
    core::ZipArchive archive;
    std::vector<ArchiveMember> members;  // in archive order
    std::int64_t total = 0;              // the declared sizes together
};

// Opens the archive and checks its central directory against the archive limits before anything
// is inflated (the errors of validate_archive and "Archive cannot be read").
ReadArchive read_archive(const std::filesystem::path& path);

// The member's bytes, at most `limit` of them ("Response exceeds byte limit" beyond).
std::string read_member(zip_t* archive, const ArchiveMember& member, std::int64_t limit);

// A member and where it goes: `relative` below the instance, "/"-separated.
struct Extraction {
    zip_uint64_t index = 0;
    std::int64_t size = 0;
    std::string relative;
};

// Writes every member to root/relative as a new file (anything already there fails the call),
// its folders made as needed, every path held to the path policy and each copy bounded by the
// member's declared size. Several members are inflated at once, each worker reading its own
// handle of the archive; the files are made durable together at the end. `relative` paths must
// be distinct.
void extract_members(const std::filesystem::path& archive_path, std::span<const Extraction> members,
                     const std::filesystem::path& root);

}  // namespace korva::instances
