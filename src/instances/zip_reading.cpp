#include "instances/zip_reading.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>

#include "core/archive_limits.h"
#include "core/byte_stream.h"
#include "core/errors.h"
#include "core/limits.h"
#include "core/os_error.h"
#include "core/path_policy.h"
#include "core/path_text.h"
#include "core/pinned_directory.h"
#include "core/staged_file.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace korva::instances {

namespace fs = std::filesystem;

namespace {

constexpr unsigned MAX_WORKERS = 4;

// Forces what the extraction wrote to disk before the instance is declared complete: on Linux
// one sync of the file system; elsewhere each file was flushed as it was closed.
void sync_written(const fs::path& root) {
#if defined(__linux__)
    const core::PinnedDirectory directory(root);
    if (::syncfs(directory.descriptor()) != 0) throw core::last_os_error("Cannot sync " + core::utf8_of(root));
#else
    (void)root;
#endif
}

void extract_one(zip_t* archive, const Extraction& member, const fs::path& root) {
    const fs::path target = core::checked_path(root, member.relative);
    const core::PinnedDirectory directory(target.parent_path(), true);
    core::FileHandle file = core::create_new_file(directory, core::utf8_of(target.filename()));
    core::FileSink sink(file.get(), core::utf8_of(target));
    core::ZipMemberSource source(archive, member.index, member.relative);
    core::copy_limited(source, sink, member.size);
#if defined(_WIN32)
    if (!FlushFileBuffers(file.get())) throw core::last_os_error("Cannot sync " + core::utf8_of(target));
#elif !defined(__linux__)
    if (::fsync(file.get()) != 0) throw core::last_os_error("Cannot sync " + core::utf8_of(target));
#endif
    file.close_checked("Cannot close " + core::utf8_of(target));
}

}  // namespace

ReadArchive read_archive(const fs::path& path) {
    ReadArchive read;
    read.archive = core::open_zip(path);
    read.total = core::validate_archive(read.archive.get());
    const zip_int64_t count = zip_get_num_entries(read.archive.get(), 0);
    read.members.reserve(static_cast<std::size_t>(count));
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t stat;
        zip_stat_init(&stat);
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
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const auto workers = static_cast<unsigned>(std::min<std::size_t>({cores, MAX_WORKERS, members.size()}));
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr failure;
    std::mutex failure_mutex;
    auto work = [&] {
        try {
            const core::ZipArchive archive = core::open_zip(archive_path);
            for (std::size_t i = next++; i < members.size() && !failed; i = next++)
                extract_one(archive.get(), members[i], root);
        } catch (...) {
            std::lock_guard lock(failure_mutex);
            if (!failure) failure = std::current_exception();
            failed = true;
        }
    };
    std::vector<std::thread> threads;
    try {
        for (unsigned i = 1; i < workers; ++i) threads.emplace_back(work);
    } catch (...) {
        failed = true;
        for (std::thread& thread : threads) thread.join();
        throw;
    }
    work();
    for (std::thread& thread : threads) thread.join();
    if (failure) std::rethrow_exception(failure);
    sync_written(root);
}

}  // namespace korva::instances
