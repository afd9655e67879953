#pragma once
// The archive form of an update: one ZIP with one SHA-256, downloaded into the state directory
// (where the verified archive stays as a cache) and installed through the pack file
// transaction.

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/transport_options.h"
#include "delivery/delivery_recorder.h"
#include "delivery/manifest.h"

namespace korva::delivery {

inline constexpr auto ARCHIVE_BUDGET = std::chrono::seconds(300);
// A cached archive is "pack-<version>.zip"; a download in progress "pack-<random>.part".
inline constexpr std::string_view ARCHIVE_PREFIX = "pack-";
inline constexpr std::string_view ARCHIVE_PART_SUFFIX = ".part";

// The cache name of a release's archive, "pack-<version>.zip"; one path component.
std::string archive_name(const PackRelease& release);

// Downloads and verifies the release's archive; answers the path of pack-<version>.zip.
// Throws ValueError "Missing valid pack SHA-256", "Сборка больше допустимого размера 1 ГБ",
// IntegrityError "SHA-256 сборки не совпадает. Обновление отменено.", TimeoutError "Pack download deadline
// exceeded" once `budget` has passed since the connection opened (checked after every read), and
// the transport's errors. No partial file is left behind.
std::filesystem::path download_archive(const std::filesystem::path& game_dir, const PackRelease& release,
                                       DeliveryRecorder& recorder, const core::TransportOptions& transport,
                                       std::chrono::milliseconds budget = ARCHIVE_BUDGET);

// Removes what an install stopped by a crash left of its staging directory. The caller holds
// the update lock.
void remove_stale_staging(const std::filesystem::path& game_dir);

// Installs a verified archive: its managed files replace the installed ones and its delete
// list is applied as one transaction, which also writes the archive-form pack state.
void install_archive(const std::filesystem::path& game_dir, const std::filesystem::path& archive,
                     const PackRelease& release, DeliveryRecorder& recorder);

}  // namespace korva::delivery
