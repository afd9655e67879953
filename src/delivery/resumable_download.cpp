/*
 * Downloads one pack file into a stage file, resuming from bytes already there and retrying with
 * backoff. download_file runs up to DOWNLOAD_ATTEMPTS Attempt objects. Each attempt asks for the
 * remainder with a Range header, hashes the kept prefix and the new bytes together, appends as it
 * reads, reports progress, and checks size and SHA-256. The stage file persists between attempts,
 * so a later attempt continues where an earlier one stopped.
 */
#include "delivery/resumable_download.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <thread>

#include "core/errors.h"
#include "core/hasher.h"
#include "core/https.h"
#include "core/path_policy.h"
#include "core/path_text.h"
#include "core/pinned_directory.h"
#include "core/relative_path.h"
#include "delivery/owned_files.h"
#include "delivery/state_layout.h"

namespace korva::delivery {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double MIB = 1024.0 * 1024.0;

std::string one_decimal(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// Holds references to its caller's arguments, so it lives only for the single run call that
// download_file makes on it.
class Attempt {
public:
    Attempt(const core::PinnedDirectory& directory, std::string_view name, const PackFile& entry,
            std::int64_t transferred, std::int64_t total, DeliveryRecorder& recorder, const DownloadSettings& settings,
            int number)
        : directory_(directory),
          name_(name),
          entry_(entry),
          transferred_(transferred),
          total_(total),
          recorder_(recorder),
          settings_(settings),
          number_(number) {}

    std::int64_t run();

private:
    std::unique_ptr<core::HttpResponse> open(std::int64_t offset) const;
    void emit_progress(std::string_view phase, std::int64_t done) const {
        recorder_.emit_progress(phase, entry_.path, done, total_, number_);
    }

    const core::PinnedDirectory& directory_;
    std::string_view name_;
    const PackFile& entry_;
    std::int64_t transferred_;
    std::int64_t total_;
    DeliveryRecorder& recorder_;
    const DownloadSettings& settings_;
    int number_;
};

std::unique_ptr<core::HttpResponse> Attempt::open(std::int64_t offset) const {
    core::HttpRequest request{entry_.url, "GET", {{"User-Agent", std::string(USER_AGENT)}}, {}};
    // Only a non-zero offset asks for a range; for example, a 4 MiB stage gives "bytes=4194304-".
    if (offset > 0) request.headers.emplace_back("Range", "bytes=" + std::to_string(offset) + "-");
    return core::open_https(request, DOWNLOAD_TIMEOUT_SECONDS, settings_.allowed_hosts, settings_.transport);
}

std::int64_t Attempt::run() {
    AppendFile stage(directory_, name_);

    std::int64_t offset = stage.size();
    // A stage file as long as the whole file already failed its check; it can only start over.
    if (entry_.size > 0 && offset >= entry_.size) {
        stage.clear();
        offset = 0;
    }
    std::unique_ptr<core::HttpResponse> response;
    try {
        response = open(offset);
    } catch (const HttpError& error) {
        // The server has no bytes past the stage file's end: the stage file is not a prefix of
        // this content, or is all of it and damaged.
        if (error.status() != 416 || offset == 0) throw;
        stage.clear();
        offset = 0;
        response = open(offset);
    }
    const auto started = Clock::now();
    const std::string range = response->header("content-range").value_or("");
    // Resuming needs a 206 whose Content-Range begins at our offset. A server that ignores the
    // range and sends the whole body makes the stage start over; otherwise the file would hold its
    // start twice.
    const bool resumed =
        offset > 0 && response->status() == 206 && range.starts_with("bytes " + std::to_string(offset) + "-");
    core::Hasher hasher;
    if (resumed) {
        // The bytes already on disk are hashed first, so the final digest covers the whole file
        // and not only this attempt's part.
        stage.hash_prefix(offset, hasher);
    } else {
        stage.clear();
        offset = 0;
    }
    emit_progress("downloading", transferred_ + offset);

    const std::string& name = entry_.name;
    std::int64_t received = offset;
    char* const block = read_block<BlockUse::transfer>();
    std::int64_t reported = received;
    const auto deadline = started + TRANSFER_BUDGET;
    while (true) {
        const std::size_t count = response->read_some(block, READ_BLOCK);
        // Checked after each read returns, so a read that blocks is not cut short by this check.
        if (Clock::now() > deadline) throw TimeoutError("File download deadline exceeded");
        if (count == 0) break;
        received += static_cast<std::int64_t>(count);
        // An unknown size, given as zero, is limited only by MAX_PACK_BYTES.
        if (received > MAX_PACK_BYTES || (entry_.size > 0 && received > entry_.size))
            throw ValueError("Файл слишком большой: " + name);
        // Written as it comes, so a connection lost mid-block leaves every byte received for
        // the next attempt to resume from.
        const std::string_view bytes(block, count);
        stage.append(bytes);
        hasher.update(bytes);
        // Reported per block's worth of bytes, however finely the network slices them.
        if (received - reported >= static_cast<std::int64_t>(READ_BLOCK)) {
            emit_progress("downloading", std::min(total_, transferred_ + received));
            reported = received;
        }
    }
    if (received > reported) emit_progress("downloading", std::min(total_, transferred_ + received));
    stage.start_writeback();
    recorder_.log("VERIFYING • " + name);
    emit_progress("verifying", transferred_ + received);
    // A short file keeps its stage so the next attempt can resume. A hash mismatch removes the
    // stage, since its bytes are not a known prefix of the content.
    if (entry_.size > 0 && received != entry_.size) throw IntegrityError("Размер файла не совпадает: " + name);
    if (hasher.hex_digest() != entry_.sha256) {
        directory_.remove_file(name_, true);
        throw IntegrityError("Файл " + name + " повреждён после загрузки");
    }
    // At least a millisecond, so the speed calculation never divides by zero.
    const double seconds = std::max(std::chrono::duration<double>(Clock::now() - started).count(), 0.001);
    recorder_.log("Загружен " + name + " • " + one_decimal(static_cast<double>(received) / MIB) + " МБ • " +
                  one_decimal(static_cast<double>(received) / seconds / MIB) + " МБ/с");
    return received;
}

}  // namespace

std::chrono::milliseconds backoff_after(int attempt) {
    // Attempt 1 waits 1 s, attempt 2 waits 2 s, attempt 3 waits 4 s, and attempt 4 or later waits
    // 8 s.
    const int seconds = attempt >= 4 ? 8 : 1 << (attempt - 1);
    return std::chrono::seconds(seconds);
}

std::int64_t download_file(const core::PinnedDirectory& directory, std::string_view name, const PackFile& entry,
                           std::int64_t& transferred, std::int64_t total, DeliveryRecorder& recorder,
                           const DownloadSettings& settings) {
    std::exception_ptr last;
    for (int attempt = 1; attempt <= DOWNLOAD_ATTEMPTS; ++attempt) {
        try {
            const std::int64_t size =
                Attempt(directory, name, entry, transferred, total, recorder, settings, attempt).run();
            // transferred grows only on success, so a failed attempt's bytes are not added to the
            // running total.
            transferred += size;
            return size;
        } catch (const Error&) {
            last = std::current_exception();
        }
        if (attempt == DOWNLOAD_ATTEMPTS) break;
        recorder.log("Повтор загрузки " + entry.name + ": " + std::to_string(attempt + 1) + "/" +
                     std::to_string(DOWNLOAD_ATTEMPTS));
        if (settings.sleep)
            settings.sleep(backoff_after(attempt));
        else
            std::this_thread::sleep_for(backoff_after(attempt));
    }
    std::rethrow_exception(last);
}

}  // namespace korva::delivery
