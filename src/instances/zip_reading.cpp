/*
 * Lists an archive's members only after the archive-limit check passes, reads one member into
 * memory under a cap, and extracts many members at once. During extraction each worker opens its
 * own handle and claims members through a shared atomic index.
 */
#include "instances/zip_reading.h"

#include <atomic>

#include "core/archive_limits.h"
#include "core/errors.h"
#include "core/limits.h"
#include "core/zip_member.h"
#include "instances/new_files.h"
#include "instances/parallel_work.h"

namespace korva::instances {

namespace fs = std::filesystem;

namespace {

constexpr unsigned MAX_WORKERS = 4;

void extract_one(zip_t* archive, const Extraction& member, NewFileWriter& files) {
    core::ZipMemberSource source(archive, member.index, member.relative);
    files.write(source, member.relative, member.size);
}

}  // namespace

ReadArchive read_archive(const fs::path& path) {
    ReadArchive read;
    read.archive = core::open_zip(path);
    // The limits are checked before any member is listed or inflated, so an oversized archive
    // fails here.
    read.total = core::validate_archive(read.archive.get());
    const zip_int64_t count = zip_get_num_entries(read.archive.get(), 0);
    read.members.reserve(static_cast<std::size_t>(count));
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t stat;
        zip_stat_init(&stat);
        // A member whose stat lacks a name or a size makes the whole archive unreadable rather
        // than being skipped.
        if (zip_stat_index(read.archive.get(), index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME) ||
            !(stat.valid & ZIP_STAT_SIZE))
            core::archive_unreadable();
        read.members.push_back(
            {index, stat.name, static_cast<std::int64_t>(stat.size), core::is_link_member(read.archive.get(), index)});
    }
    return read;
}

std::string read_member(zip_t* archive, const ArchiveMember& member, std::int64_t limit) {
    core::ZipMemberSource source(archive, member.index, member.name);
    return core::read_limited(source, limit);
}

void extract_members(const fs::path& archive_path, std::span<const Extraction> members, const fs::path& root) {
    std::atomic<std::size_t> next{0};
    run_on_workers(worker_count(members.size(), MAX_WORKERS), [&](const std::atomic<bool>& stop) {
        // A per-worker handle means no zip_t is used by two threads.
        const core::ZipArchive archive = core::open_zip(archive_path);
        NewFileWriter files(root);
        // Each next++ gives an index to exactly one worker, and a set stop flag ends the loop
        // after the current member. With five members, indices 0 to 4 are claimed in turn, and a
        // worker that claims 5 exits.
        for (std::size_t i = next++; i < members.size() && !stop; i = next++)
            extract_one(archive.get(), members[i], files);
    });
    // Files are synced once, after every worker has finished.
    sync_written(root);
}

}  // namespace korva::instances
