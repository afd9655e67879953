#pragma once
// The launcher asks the update service whether a newer release exists for this system, checks
// the answer against its signed envelope and the watermark, downloads the release file within
// strict size, time and digest limits into an operation folder of its own, and hands the
// verified file to the update job. The start-up check only tells: it never downloads.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/transport_options.h"
#include "selfupdate/release.h"

namespace korva::selfupdate {

inline constexpr std::int64_t MAX_MANIFEST_BYTES = 131'072;
inline constexpr double DEFAULT_CHECK_TIMEOUT = 8.0;

// Bytes received so far and the bytes expected.
using DownloadProgress = std::function<void(std::int64_t done, std::int64_t total)>;
// A status text and 0/0 while checking or 1/1 when done.
using StartupProgress = std::function<void(const std::string& text, int done, int total)>;

// Whole percent of `done` out of `total` (0 for no total), in 64 bits: bytes × 100 leaves 32
// bits past 21 MiB.
int progress_percent(std::int64_t done, std::int64_t total);

// Verifies a signed envelope and answers its release payload.
using EnvelopeCheck = std::function<core::Json(const core::Json& envelope)>;

// The release an update manifest announces, its form checked: nothing when it is withdrawn
// ("available" false, outside or inside the signature); a signed manifest ("schema" 2) goes
// through `verify` first. Throws ValueError "Пустой манифест обновления" for null, "Некорректный
// манифест обновления" for anything but an object, and the errors of `verify` and validate().
std::optional<LauncherRelease> announced_release(const core::Json& answer, const EnvelopeCheck& verify);

class SelfUpdater {
public:
    // Throws ValueError "Недоверенный адрес обновления" for a manifest address off the update
    // hosts. An empty `transport` uses the process's default.
    explicit SelfUpdater(std::string manifest_url = selfupdate::manifest_url(), double timeout = DEFAULT_CHECK_TIMEOUT,
                         core::TransportOptions transport = {});

    const std::filesystem::path& update_dir() const { return update_dir_; }

    // The release newer than the running launcher that the service announces, or nothing. A
    // signed one is authenticated and recorded in the watermark. Holds the update lock.
    std::optional<LauncherRelease> check() const;

    // Downloads an authenticated release into a new operation folder and answers the verified
    // file; the folder also holds its envelope as manifest.json. Holds the update lock.
    std::filesystem::path download(const LauncherRelease& release, const DownloadProgress& progress = {}) const;

    // Starts the update job for a downloaded release; the caller then quits. Throws RuntimeError
    // "Автоустановка отключена вне собранного Windows EXE" where no hand-over can run.
    void install_after_exit(const std::filesystem::path& downloaded) const;

private:
    std::string manifest_url_;
    double timeout_;
    core::TransportOptions transport_;
    std::filesystem::path update_dir_;
};

// The start-up check of a packaged launcher with the default updater: reports its progress,
// keeps the release found for startup_release(), never fails and always answers false (start-up
// goes on; nothing is downloaded or run).
bool try_startup_update(const StartupProgress& progress = {});

// What the last try_startup_update found.
std::optional<LauncherRelease> startup_release();

}  // namespace korva::selfupdate
