#pragma once
// Checking and mending a world's installed modpack against its manifest, on a worker thread.
// The summary or the failure comes back as the message the window shows.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "app/catalog.h"
#include "play/services.h"

namespace korva::play {

using SizeFormatter = std::function<std::string(std::int64_t bytes)>;

// "Проверка завершена · …" on success, "Ошибка восстановления: {error}" on any failure. An older
// installation under a non-empty `storage_root` is moved into place first.
std::string run_repair(const app::ServerProfile& world, const std::filesystem::path& game_dir,
                       const std::filesystem::path& storage_root, const LauncherServices& services,
                       std::function<void(const std::string&)> status, ProgressFunction progress,
                       ProgressEventFunction progress_event, const SizeFormatter& size);

}  // namespace korva::play
