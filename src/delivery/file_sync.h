#pragma once
// The file form of an update: the game directory is brought in line with a release file by
// file. Only missing or differing files are downloaded; then, under the sync journal, the
// verified files are swapped in and the files that the launcher installed earlier and the
// release no longer wants are removed or set aside. Files the launcher never installed are
// never touched. Runs under the update lock of the game directory.

#include <cstddef>
#include <filesystem>

#include "delivery/delivery_recorder.h"
#include "delivery/manifest.h"
#include "delivery/resumable_download.h"

namespace korva::delivery {

// Journal items prepared with one journal write. Every item's backup is taken and hashed, and
// the journal on disk says so, before any file of the batch is touched: a crash leaves exactly
// what one write per item would leave, for a fraction of the writes.
inline constexpr std::size_t PREPARE_BATCH = 256;

void sync_files(const std::filesystem::path& game_dir, const PackRelease& release, DeliveryRecorder& recorder,
                const DownloadSettings& settings);

}  // namespace korva::delivery
