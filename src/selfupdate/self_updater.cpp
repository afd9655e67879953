/*
 * Runs the launcher's update check and download. check() takes the update lock and fetches the
 * manifest from the configured address, with the public site as a second address when the default
 * is used. It turns the answer into a release through announced_release, drops releases not newer
 * than the running launcher, records a signed one in the watermark, and drops a release whose
 * digest equals the running packaged executable. download() authenticates the release again,
 * clears abandoned operation folders, streams the file through receive() into a fresh operation
 * folder under size, time and digest limits, renames it to its release name and stores the
 * envelope beside it. try_startup_update runs only the check and keeps its result under a mutex
 * for startup_release.
 */
#include "selfupdate/self_updater.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>
#include <mutex>
#include <vector>

#include "app/deployment.h"
#include "app/platform.h"
#include "app/resources.h"
#include "core/atomic_files.h"
#include "core/errors.h"
#include "core/hasher.h"
#include "core/https.h"
#include "core/limits.h"
#include "core/path_policy.h"
#include "core/pinned_directory.h"
#include "core/staged_file.h"
#include "core/update_lock.h"
#include "selfupdate/envelope.h"
#include "selfupdate/operation_folders.h"
#include "selfupdate/packaged.h"
#include "selfupdate/watermark.h"

namespace korva::selfupdate {

namespace fs = std::filesystem;

namespace {

// DOWNLOAD_TIMEOUT goes to open_https for the connection. DOWNLOAD_BUDGET caps the whole transfer
// and is checked by receive() after every read.
constexpr double DOWNLOAD_TIMEOUT = 60.0;
constexpr auto DOWNLOAD_BUDGET = std::chrono::seconds(300);
// One 1 MiB buffer is reused for each read, both when hashing a file and when streaming a
// download.
constexpr std::size_t READ_BLOCK = 1024 * 1024;
constexpr const char* TOO_LARGE = "Обновление лаунчера слишком большое";
constexpr const char* DIGEST_MISMATCH = "Контрольная сумма обновления не совпала";

// The host list handed to every open_https call, built once from the same two hosts validate_url
// accepts.
const std::vector<std::string>& update_hosts() {
    static const std::vector<std::string> hosts{std::string(app::deployment::PRIMARY_SERVICE_HOST),
                                                std::string(app::deployment::PUBLIC_SITE_HOST)};
    return hosts;
}

// Every request names the running version in User-Agent. Accept is sent only when given: the
// manifest asks for JSON, and the release download sends none.
core::HttpRequest request(std::string url, std::string_view accept = {}) {
    core::HttpRequest request;
    request.url = std::move(url);
    request.headers.emplace_back("User-Agent", "KORVA-Launcher/" + app::CURRENT_VERSION());
    if (!accept.empty()) request.headers.emplace_back("Accept", std::string(accept));
    return request;
}

// Percent-encodes each byte except letters, digits and "-_.~", using upper-case hex digits; a
// space becomes "%20" and "x86_64" stays as it is.
std::string query_value(std::string_view text) {
    static const char* digits = "0123456789ABCDEF";
    std::string encoded;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += digits[c >> 4];
            encoded += digits[c & 15];
        }
    }
    return encoded;
}

// Uses "&" when the address already has a query; ".../update" becomes
// ".../update?platform=windows&arch=<arch>".
std::string with_system_query(const std::string& url) {
    return url + (url.find('?') == std::string::npos ? "?" : "&") + "platform=" + query_value(app::platform_id()) +
           "&arch=" + query_value(app::architecture_id());
}

// The SHA-256 of a file, or nothing when it cannot be read.
std::optional<std::string> file_sha256(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    core::Hasher hasher;
    std::vector<char> block(READ_BLOCK);
    // The last, short read is hashed through gcount(). bad() separates a read error from the
    // ordinary end of file, which sets only eof and fail.
    while (in) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        hasher.update(std::string_view(block.data(), static_cast<std::size_t>(in.gcount())));
    }
    if (in.bad()) return std::nullopt;
    return hasher.hex_digest();
}

// The answer of the first manifest address that answers; OS, URL, HTTP and time-out failures
// move on to the next address, any other failure ends the check.
core::Json fetch_manifest(const std::vector<std::string>& candidates, double timeout,
                          const core::TransportOptions& transport) {
    std::exception_ptr last;
    for (const std::string& candidate : candidates) {
        const std::string url = with_system_query(candidate);
        validate_url(url);
        std::string text;
        try {
            const auto response =
                core::open_https(request(url, "application/json"), timeout, update_hosts(), transport);
            try {
                // The body may take twice the connection timeout; the default 8 s gives 16 s. An
                // oversized body gets its own message and ends the check, since the catches below
                // do not cover ValueError.
                text = core::read_limited(
                    *response, MAX_MANIFEST_BYTES,
                    std::chrono::duration_cast<core::Timeout>(std::chrono::duration<double>(2 * timeout)));
            } catch (const ValueError&) {
                throw ValueError("Манифест обновления слишком большой");
            }
        } catch (const FileSystemError&) {
            last = std::current_exception();
            continue;
        } catch (const UrlError&) {
            last = std::current_exception();
            continue;
        } catch (const TimeoutError&) {
            last = std::current_exception();
            continue;
        }
        // A body that does not parse ends the check; it does not move on to the next address.
        return core::parse_json(text);
    }
    std::rethrow_exception(last);
}

// A missing Content-Length answers `fallback` (the release size), so it counts as matching. At
// most 18 digits are accepted, and 999,999,999,999,999,999 still fits in int64, so the sum cannot
// overflow.
std::int64_t declared_length(const core::HttpResponse& response, std::int64_t fallback) {
    const std::optional<std::string> header = response.header("content-length");
    if (!header) return fallback;
    std::int64_t value = 0;
    if (header->empty() || header->size() > 18) throw ValueError(TOO_LARGE);
    for (char c : *header) {
        if (c < '0' || c > '9') throw ValueError(TOO_LARGE);
        value = value * 10 + (c - '0');
    }
    return value;
}

// Streams the release into `partial` in `operation` and answers its digest; see download().
std::string receive(const LauncherRelease& release, const core::PinnedDirectory& operation,
                    const core::TransportOptions& transport, const DownloadProgress& progress) {
    // The deadline is set before connecting, so connection time counts against the five-minute
    // budget.
    const auto deadline = std::chrono::steady_clock::now() + DOWNLOAD_BUDGET;
    const auto response = core::open_https(request(release.url), DOWNLOAD_TIMEOUT, update_hosts(), transport);
    // create_new_file in the pinned folder, so the partial file is always a new file in this
    // operation's folder.
    core::FileHandle file = core::create_new_file(operation, PARTIAL_DOWNLOAD);
    core::FileSink sink(file.get(), std::string(PARTIAL_DOWNLOAD));
    const std::int64_t declared = declared_length(*response, release.size);
    // A declared length that differs from the signed size is refused before any byte is written.
    if (declared != release.size) throw ValueError(TOO_LARGE);

    core::Hasher hasher;
    std::vector<char> block(READ_BLOCK);
    std::int64_t received = 0;
    while (true) {
        const std::size_t count = response->read_some(block.data(), block.size());
        // The deadline is checked after every read, including the last, empty one, so a transfer
        // that ends late still fails.
        if (std::chrono::steady_clock::now() > deadline) throw TimeoutError("Время загрузки обновления истекло");
        if (count == 0) break;
        received += static_cast<std::int64_t>(count);
        // Stops as soon as the running total passes the cap, before the block is hashed or
        // written.
        if (received > MAX_LAUNCHER_BYTES) throw ValueError(TOO_LARGE);
        const std::string_view bytes(block.data(), count);
        hasher.update(bytes);
        sink.write(bytes);
        if (progress) progress(received, declared);
    }
    file.close_checked("Cannot write " + std::string(PARTIAL_DOWNLOAD));
    const std::string digest = hasher.hex_digest();
    // The file must be closed cleanly first. Then an empty body, a length other than the declared
    // one, or a digest other than the signed one each fail with IntegrityError.
    if (received == 0 || received != declared || digest != release.sha256) throw IntegrityError(DIGEST_MISMATCH);
    return digest;
}

// found_at_startup is written by try_startup_update and copied by startup_release, both under this
// mutex.
std::mutex startup_mutex;
std::optional<LauncherRelease> found_at_startup;

}  // namespace

int progress_percent(std::int64_t done, std::int64_t total) {
    if (total <= 0) return 0;
    // 50 MiB of 100 MiB gives 52,428,800 × 100 / 104,857,600 = 50; the clamp keeps done > total at
    // 100.
    return static_cast<int>(std::clamp<std::int64_t>(done * 100 / total, 0, 100));
}

SelfUpdater::SelfUpdater(std::string manifest_url, double timeout, core::TransportOptions transport)
    : manifest_url_(std::move(manifest_url)),
      timeout_(timeout),
      transport_(std::move(transport)),
      update_dir_(updates_dir()) {
    // Checked in the body, so an updater pointed off the update hosts never exists.
    validate_url(manifest_url_);
}

// A withdrawn outer manifest returns nothing before any verification. Only a JSON number equal to
// 2 marks a signed manifest; a string "2" is read as unsigned. For a signed manifest the payload
// is what `verify` answers and the envelope is the whole answer. An unsigned manifest gets no
// envelope, so download()'s authenticated() refuses it.
std::optional<LauncherRelease> announced_release(const core::Json& answer, const EnvelopeCheck& verify) {
    if (answer.is_null()) throw ValueError("Пустой манифест обновления");
    if (!answer.is_object()) throw ValueError("Некорректный манифест обновления");
    auto withdrawn = [](const core::Json& manifest) {
        const core::Json* available = core::member(manifest, "available");
        return available && available->is_boolean() && !available->get<bool>();
    };
    if (withdrawn(answer)) return std::nullopt;

    std::optional<core::Json> envelope;
    core::Json payload = answer;
    const core::Json* schema = core::member(answer, "schema");
    if (schema && schema->is_number() && *schema == 2) {
        payload = verify(answer);
        if (withdrawn(payload)) return std::nullopt;
        envelope = answer;
    }
    LauncherRelease release = release_from_payload(payload, envelope);
    release.validate();
    return release;
}

std::optional<LauncherRelease> SelfUpdater::check() const {
    // The lock is held across the network fetch and the watermark write.
    auto lock = core::update_lock(update_dir_);
    std::vector<std::string> candidates{manifest_url_};
    if (manifest_url_ == manifest_url()) candidates.push_back(fallback_manifest_url());
    const core::Json answer = fetch_manifest(candidates, timeout_, transport_);
    std::optional<LauncherRelease> announced =
        announced_release(answer, [](const core::Json& envelope) { return verify_envelope(envelope); });
    if (!announced) return std::nullopt;
    LauncherRelease& release = *announced;
    // This version test comes before authentication, so an older or equal release is dropped
    // without touching the watermark.
    if (version_tuple(release.version) <= version_tuple(app::CURRENT_VERSION())) return std::nullopt;
    if (release.envelope) {
        // authenticated() must pass before remember_release records the envelope in the watermark.
        release.authenticated();
        remember_release(update_dir_, *release.envelope);
    }
    // An unreadable executable yields nothing, which never equals a digest, so the release is
    // still offered.
    if (runs_packaged() && file_sha256(running_executable()) == release.sha256) return std::nullopt;
    return announced;
}

fs::path SelfUpdater::download(const LauncherRelease& release, const DownloadProgress& progress) const {
    // Both checks run before the lock is taken. remember_release runs again under the lock, so the
    // release is compared with the watermark as it stands now.
    release.validate();
    release.authenticated();
    auto lock = core::update_lock(update_dir_);
    remember_release(update_dir_, *release.envelope);
    core::checked_path(update_dir_, "pending");
    remove_abandoned_operations(update_dir_);
    // Needs twice the release size free; a 100 MiB release needs 200 MiB.
    core::ensure_space(update_dir_, 2 * release.size);

    const fs::path operation = create_operation_folder(update_dir_);
    const std::string name = download_file_name(release.version);
    try {
        const core::PinnedDirectory folder(operation);
        try {
            const std::string digest = receive(release, folder, transport_, progress);
            core::replace_in(folder, PARTIAL_DOWNLOAD, folder, name, digest);
        } catch (...) {
            std::error_code ignored;
            fs::remove(operation / PARTIAL_DOWNLOAD, ignored);
            throw;
        }
        core::atomic_json(core::checked_path(operation, "manifest.json"), *release.envelope);
    } catch (...) {
        // After a failed manifest.json write the folder already holds the renamed release file, so
        // remove_if_abandoned leaves it.
        remove_if_abandoned(operation);
        throw;
    }
    return operation / name;
}

bool try_startup_update(const StartupProgress& progress) {
    auto report = [&](const std::string& text, int done) {
        if (progress) progress(text, done, done);
    };
    {
        std::lock_guard guard(startup_mutex);
        // Cleared first, so a non-packaged run or a failed check leaves startup_release empty.
        found_at_startup.reset();
    }
    if (!runs_packaged()) return false;
    report("Проверка новой версии…", 0);
    try {
        std::optional<LauncherRelease> release = SelfUpdater().check();
        {
            std::lock_guard guard(startup_mutex);
            found_at_startup = release;
        }
        report(release ? "Новая версия доступна на сайте" : "Лаунчер обновлён", 1);
    } catch (const std::exception&) {
        report("Проверка обновлений недоступна — продолжаю запуск", 1);
    }
    return false;
}

std::optional<LauncherRelease> startup_release() {
    // Answers a copy taken under the lock.
    std::lock_guard guard(startup_mutex);
    return found_at_startup;
}

}  // namespace korva::selfupdate
