/*
 * Fetches and verifies game files. check_game_url and check_sha1 gate every URL and digest.
 * fetch_text reads small metadata bodies. For each file, ensure decides whether the local copy
 * already matches, whether its digest must first be fetched from "<url>.sha1", or whether it must
 * be downloaded. download and fetch_file stream the response through a hashing source into a
 * staged file, which takes its final name only when digest and size match. ensure_all skips
 * recorded files, runs ensure on worker threads for the rest, reports progress from the calling
 * thread and rethrows the first failure after joining.
 */
#include "launch/game_download.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <set>
#include <thread>

#include "core/ascii.h"
#include "core/errors.h"
#include "core/hasher.h"
#include "core/https.h"
#include "core/limits.h"
#include "core/origin.h"
#include "core/path_policy.h"
#include "core/path_text.h"
#include "core/pinned_directory.h"
#include "core/staged_file.h"

namespace korva::launch {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> allowed_hosts() {
    return {std::begin(GAME_HOSTS), std::end(GAME_HOSTS)};
}

// Every request is a GET with no body and the launcher's User-Agent.
core::HttpRequest get(const std::string& url) {
    return core::HttpRequest{url, "GET", {{"User-Agent", "KorvaLauncher/1.0"}}, {}};
}

// Hashes what passes through it, so a download is checked without reading it twice.
class DigestSource final : public core::ByteSource {
public:
    DigestSource(core::ByteSource& inner, core::Hasher::Algorithm algorithm) : inner_(inner), hasher_(algorithm) {}
    // Only the n bytes actually read are hashed, so an end of stream (n == 0) adds nothing to the
    // digest.
    std::size_t read_some(char* buffer, std::size_t size) override {
        std::size_t n = inner_.read_some(buffer, size);
        hasher_.update(std::string_view(buffer, n));
        return n;
    }
    std::string hex_digest() { return hasher_.hex_digest(); }

private:
    core::ByteSource& inner_;
    core::Hasher hasher_;
};

// Names the algorithm in mismatch messages. The final return covers a value outside the three
// enumerators listed.
std::string digest_name(core::Hasher::Algorithm algorithm) {
    switch (algorithm) {
        case core::Hasher::Algorithm::sha1:
            return "SHA-1";
        case core::Hasher::Algorithm::sha256:
            return "SHA-256";
        case core::Hasher::Algorithm::sha512:
            return "SHA-512";
    }
    return "Digest";
}

std::string sha1_of(std::string_view bytes) {
    core::Hasher hasher(core::Hasher::Algorithm::sha1);
    hasher.update(bytes);
    return hasher.hex_digest();
}

}  // namespace

void check_game_url(std::string_view url) {
    try {
        core::Origin origin = core::origin(url);
        // The port must be exactly 443, so a listed host with any other explicit port is refused.
        if (origin.scheme == "https" && origin.port == 443 &&
            std::find(std::begin(GAME_HOSTS), std::end(GAME_HOSTS), origin.host) != std::end(GAME_HOSTS))
            return;
    } catch (const ValueError&) {
    }
    // A URL that fails to parse reaches this same error as a wrong scheme, port or host, so
    // callers see a single kind of refusal.
    throw ValueError("Untrusted download URL: " + std::string(url));
}

void check_sha1(std::string_view text) {
    // The message quotes at most 64 characters of the rejected text.
    if (!core::is_hex(text, 40)) throw ValueError("Invalid SHA-1: " + std::string(text.substr(0, 64)));
}

GameDownloader::GameDownloader(VerifiedFiles& files, core::TransportOptions transport, int workers)
    : files_(files), transport_(std::move(transport)), workers_(std::max(1, workers)) {}

std::string GameDownloader::fetch_text(const std::string& url, std::int64_t limit, const std::string& sha1) const {
    check_game_url(url);
    // Counted before the request opens, so failed requests count too.
    ++requests_;
    auto response = core::open_https(get(url), DOWNLOAD_TIMEOUT_SECONDS, allowed_hosts(), transport_);
    std::string body = core::read_limited(*response, limit);
    if (!sha1.empty() && sha1_of(body) != sha1) throw IntegrityError("SHA-1 mismatch: " + url);
    return body;
}

void GameDownloader::ensure(const RemoteFile& file) const {
    if (!file.sha1.empty()) {
        check_sha1(file.sha1);
        if (files_.verify(file.path, file.sha1, file.size)) return;
        // A file the metadata lists without a source is made by an installer, not downloaded.
        if (file.url.empty()) throw NotFoundError("Missing game file: " + file.path);
        download(file, file.sha1);
        return;
    }
    // No digest in the metadata: a file recorded when it was downloaded is trusted as recorded
    // (so a launch needs no network); otherwise the repository's published digest is fetched.
    if (std::optional<std::string> tag = files_.recorded_tag(file.path)) return;
    if (file.url.empty()) throw NotFoundError("Missing game file: " + file.path);
    std::string published = fetch_text(file.url + ".sha1", 256);
    // Anything after the first space, tab or line break is dropped, e.g. "<40 digits> name.jar\n"
    // keeps the 40 digits. The body is read with a limit of 256 bytes.
    std::string sha1 = published.substr(0, published.find_first_of(" \t\r\n"));
    check_sha1(sha1);
    if (files_.verify(file.path, sha1, file.size)) return;
    download(file, sha1);
}

void GameDownloader::download(const RemoteFile& file, const std::string& sha1) const {
    fetch_file(file, ExpectedDigest{core::Hasher::Algorithm::sha1, sha1});
    // The digest is recorded only after fetch_file has succeeded, so a failed download adds no
    // record.
    files_.remember(file.path, sha1);
}

void GameDownloader::fetch_file(const RemoteFile& file, const ExpectedDigest& digest) const {
    check_game_url(file.url);
    fs::path target = core::checked_path(files_.game_dir(), file.path);
    // The parent directory is pinned and created when missing, so the staged file is made in the
    // very directory that was checked.
    core::PinnedDirectory directory(target.parent_path(), true);
    // Free space is checked only when the metadata gives a size.
    if (file.size >= 0) core::ensure_space(target.parent_path(), file.size);
    core::StagedFile staged(directory, ".download-", ".tmp");
    ++requests_;
    auto response = core::open_https(get(file.url), DOWNLOAD_TIMEOUT_SECONDS, allowed_hosts(), transport_);
    DigestSource source(*response, digest.algorithm);
    // A second digest, SHA-256 of the copied bytes, is passed to commit along with the final name.
    core::Hasher sha256;
    // With no known size, the general file limit bounds the copy.
    std::int64_t limit = file.size >= 0 ? file.size : core::MAX_FILE_BYTES;
    std::int64_t copied = core::copy_limited(source, staged.sink(), limit, &sha256);
    // The staged file is removed when this throws: a wrong download never takes the final name.
    if (source.hex_digest() != digest.hex)
        throw IntegrityError(digest_name(digest.algorithm) + " mismatch: " + file.path);
    if (file.size >= 0 && copied != file.size) throw IntegrityError("Size mismatch: " + file.path);
    staged.finish();
    staged.commit(core::utf8_of(target.filename()), sha256.hex_digest());
}

void GameDownloader::ensure_all(const std::vector<RemoteFile>& files, const InstallCallbacks& callbacks) const {
    // The common case, an installed version, is settled here with one stat per file.
    std::vector<const RemoteFile*> pending;
    std::set<std::string_view> seen;
    for (const RemoteFile& file : files) {
        // Repeated paths are dropped, and the set's size is the total reported, so every path
        // counts once in progress.
        if (!seen.insert(file.path).second) continue;
        // A file with a digest is skipped only when it is recorded with that digest; a file
        // without one is skipped when any record exists.
        if (!file.sha1.empty() ? files_.recorded(file.path, file.sha1) : files_.recorded_tag(file.path).has_value())
            continue;
        pending.push_back(&file);
    }
    const auto total = static_cast<std::int64_t>(seen.size());
    // Progress starts at the files already settled, e.g. 1000 paths with 970 recorded start at 970
    // of 1000.
    const std::int64_t settled = total - static_cast<std::int64_t>(pending.size());
    if (callbacks.set_max) callbacks.set_max(total);
    if (callbacks.set_progress) callbacks.set_progress(settled);
    if (pending.empty()) return;

    std::mutex mutex;
    std::condition_variable progressed;
    std::size_t next = 0, finished = 0;
    std::exception_ptr failure;
    // Each worker takes the next file under the lock and stops when the list runs out or a failure
    // is recorded. finished counts attempts, failed ones included, so the wait below can end.
    auto work = [&] {
        while (true) {
            const RemoteFile* file;
            {
                std::lock_guard lock(mutex);
                if (failure || next == pending.size()) return;
                file = pending[next++];
            }
            try {
                ensure(*file);
            } catch (...) {
                std::lock_guard lock(mutex);
                // Only the first failure is kept; later ones are dropped.
                if (!failure) failure = std::current_exception();
            }
            {
                std::lock_guard lock(mutex);
                ++finished;
            }
            progressed.notify_one();
        }
    };
    std::vector<std::thread> workers;
    // There are never more threads than pending files: 3 pending files with 16 workers start 3
    // threads.
    const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(workers_), pending.size());
    for (std::size_t i = 0; i < count; ++i) workers.emplace_back(work);
    try {
        // Progress is reported from here, the caller's thread, as the workers finish files.
        std::unique_lock lock(mutex);
        std::size_t reported = 0;
        // After a failure, no worker takes another file, so the wait ends once every file already
        // handed out has finished. For example, if a failure is recorded when next is 5, the wait
        // ends when finished reaches 5.
        while (finished < pending.size() && !(failure && finished >= next)) {
            progressed.wait(lock);
            if (finished != reported && callbacks.set_progress) {
                reported = finished;
                // The lock is released during the callback so the workers can keep taking and
                // finishing files.
                lock.unlock();
                callbacks.set_progress(settled + static_cast<std::int64_t>(reported));
                lock.lock();
            }
        }
    } catch (...) {
        // A failing callback stops the workers too; they are joined before anything is thrown.
        std::lock_guard lock(mutex);
        if (!failure) failure = std::current_exception();
    }
    // The workers are joined on every path, so no thread outlives the locals its lambda
    // references.
    for (std::thread& worker : workers) worker.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace korva::launch
