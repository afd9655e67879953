#pragma once
// The download of one file of a file-form release into its stage file: resumed with a range
// request where an earlier attempt stopped, hashed while the bytes arrive, retried with
// back-off, and never longer or other than the manifest says.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/pinned_directory.h"
#include "core/transport_options.h"
#include "delivery/delivery_recorder.h"
#include "delivery/manifest.h"

namespace korva::delivery {

inline constexpr int DOWNLOAD_ATTEMPTS = 6;

// Waits between attempts; tests pass one that only records.
using Sleeper = std::function<void(std::chrono::milliseconds)>;

struct DownloadSettings {
    core::TransportOptions transport;
    std::vector<std::string> allowed_hosts;
    Sleeper sleep;
};

// The pause after failed attempt `attempt` (from 1): 1, 2, 4, 8, 8 … seconds.
std::chrono::milliseconds backoff_after(int attempt);

// Downloads `entry` into the stage file `name` of `directory` and answers the file's size. A stage
// file left by an earlier attempt is resumed when it can be a prefix of the entry.
// `transferred` counts the bytes of this sync so far and is advanced; `total` is the sync's
// total. Fails with the last attempt's error after DOWNLOAD_ATTEMPTS failures.
std::int64_t download_file(const core::PinnedDirectory& directory, std::string_view name, const PackFile& entry,
                           std::int64_t& transferred, std::int64_t total, DeliveryRecorder& recorder,
                           const DownloadSettings& settings);

}  // namespace korva::delivery
