#include "core/copy_batch.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/byte_stream.h"
#include "core/errors.h"
#include "core/hasher.h"
#include "core/limits.h"
#include "core/path_text.h"

namespace korva::core {

namespace {

// Each rename waits for the check of its file's digest and, where each file is synced on its own,
// for that sync; syncs that wait at the same time share one flush, so a few renames run at once.
constexpr std::size_t COMMIT_WORKERS = 8;

}  // namespace

CopyBatch::CopyBatch(const PinnedDirectory& directory) : directory_(directory) {}

CopyBatch::~CopyBatch() = default;

std::string CopyBatch::add(const PinnedDirectory& from, std::string_view name, std::string target_name,
                           const std::optional<std::string>& expected_sha256) {
    FileHandle input = open_regular_file(from, name);
    auto staged = std::make_unique<StagedFile>(directory_, COPY_PREFIX, TEMP_SUFFIX);
    FileSource reader(input.get(), utf8_of(from.path() / path_from_utf8(name)));
    Hasher hasher;
    copy_limited(reader, staged->sink(), MAX_FILE_BYTES, &hasher);
    staged->finish(ContentSync::before_rename);
    std::string digest = hasher.hex_digest();
    if (expected_sha256 && *expected_sha256 != digest) throw IntegrityError("Backup hash mismatch");
    copies_.push_back({std::move(staged), std::move(target_name), digest});
    return digest;
}

void CopyBatch::commit(const std::function<void()>& after_each) {
    // One sync of the file system makes every copy's content durable before the first rename:
    // the disk's cache is flushed once for the batch rather than once per file.
    const DirectorySync mode =
        !copies_.empty() && directory_.sync_file_system() ? DirectorySync::content_by_caller : DirectorySync::by_caller;
    std::atomic<std::size_t> next{0};
    std::mutex failure_guard;
    std::exception_ptr failure;
    auto rename_next = [&] {
        for (std::size_t i = next++; i < copies_.size(); i = next++) {
            try {
                Copy& copy = copies_[i];
                copy.staged->commit(copy.target, copy.sha256, mode);
                if (after_each) after_each();
            } catch (...) {
                const std::lock_guard lock(failure_guard);
                if (!failure) failure = std::current_exception();
                next = copies_.size();  // the others finish the rename they are in, then stop
            }
        }
    };
    std::vector<std::thread> helpers;
    const std::size_t wanted = std::min(COMMIT_WORKERS, copies_.size());
    helpers.reserve(wanted);
    for (std::size_t i = 1; i < wanted; ++i) {
        try {
            helpers.emplace_back(rename_next);
        } catch (const std::system_error&) {
            break;  // fewer helpers: slower, same result
        }
    }
    rename_next();
    for (std::thread& helper : helpers) helper.join();
    if (failure) std::rethrow_exception(failure);
    directory_.sync();
}

}  // namespace korva::core
