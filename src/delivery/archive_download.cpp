#include <algorithm>
#include <charconv>
#include <chrono>

#include "core/ascii.h"
#include "core/errors.h"
#include "core/fault_point.h"
#include "core/hasher.h"
#include "core/https.h"
#include "core/limits.h"
#include "core/path_policy.h"
#include "core/pinned_directory.h"
#include "core/relative_path.h"
#include "core/staged_file.h"
#include "delivery/archive_form.h"
#include "delivery/state_layout.h"

namespace korva::delivery {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* TOO_LARGE = "Сборка больше допустимого размера 1 ГБ";

std::int64_t declared_length(const core::HttpResponse& response) {
    const std::optional<std::string> text = response.header("content-length");
    std::int64_t length = 0;
    if (!text) return 0;
    auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), length);
    if (ec != std::errc() || end != text->data() + text->size() || length < 0)
        throw ValueError("Invalid Content-Length: " + *text);
    return length;
}

}  // namespace

std::string archive_name(const PackRelease& release) {
    const std::string name = std::string(ARCHIVE_PREFIX) + release.version + ".zip";
    // The version becomes part of a file name in the state directory: it must not add a level.
    if (core::relative_parts(name).size() != 1) throw ValueError("Invalid relative path");
    return name;
}

fs::path download_archive(const fs::path& game_dir, const PackRelease& release, DeliveryRecorder& recorder,
                          const core::TransportOptions& transport, std::chrono::milliseconds budget) {
    const std::string name = archive_name(release);
    if (!core::is_hex(release.sha256, 64)) throw ValueError("Missing valid pack SHA-256");
    const fs::path state_dir = core::checked_path(game_dir, STATE_DIR);
    const core::PinnedDirectory directory(state_dir, true);
    core::ensure_space(state_dir, MAX_PACK_BYTES);
    core::StagedFile staged(directory, ARCHIVE_PREFIX, ARCHIVE_PART_SUFFIX);

    const std::set<std::string> trusted = trusted_download_hosts();
    core::HttpRequest request{release.url, "GET", {{"User-Agent", std::string(USER_AGENT)}}, {}};
    auto response = core::open_https(request, DOWNLOAD_TIMEOUT_SECONDS,
                                     std::vector<std::string>(trusted.begin(), trusted.end()), transport);
    const auto deadline = Clock::now() + budget;
    const std::int64_t declared = declared_length(*response);
    if (declared > MAX_PACK_BYTES) throw ValueError(TOO_LARGE);

    const std::optional<std::string> current = release.pack.empty() ? std::nullopt : std::optional(release.pack);
    core::Hasher hasher;
    char* const block = read_block<BlockUse::transfer>();
    std::int64_t received = 0;
    while (true) {
        // The budget is checked after every read, however few bytes it brought: a peer that
        // drips a byte at a time must not hold the update (and its locks) past it.
        std::size_t filled = 0;
        while (filled < READ_BLOCK) {
            const std::size_t count = response->read_some(block + filled, READ_BLOCK - filled);
            if (Clock::now() > deadline) throw TimeoutError("Pack download deadline exceeded");
            if (count == 0) break;
            filled += count;
        }
        if (filled == 0) break;
        received += static_cast<std::int64_t>(filled);
        if (received > MAX_PACK_BYTES) throw ValueError(TOO_LARGE);
        const std::string_view bytes(block, filled);
        staged.sink().write(bytes);
        hasher.update(bytes);
        recorder.emit_progress("download", current, received, declared);
        if (filled < READ_BLOCK) break;
    }
    staged.finish();
    if (hasher.hex_digest() != release.sha256)
        throw IntegrityError("SHA-256 сборки не совпадает. Обновление отменено.");
    core::fault_point("archive.after_download");
    // Hashed while it arrived, through the file now renamed: no second read.
    staged.commit(name, std::nullopt);
    return state_dir / name;
}

}  // namespace korva::delivery
