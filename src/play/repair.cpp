/*
 * Runs one repair of a world's modpack and turns its outcome into the single line the window
 * shows. An older installation is moved into place first, then an operation log opens over the
 * game directory and an updater from the services' factory checks and mends the pack against the
 * manifest. Any std::exception ends as the returned error line instead of escaping to the worker.
 */
#include "play/repair.h"

#include "play/operation_log.h"

namespace korva::play {

std::string run_repair(const app::ServerProfile& world, const std::filesystem::path& game_dir,
                       const std::filesystem::path& storage_root, const LauncherServices& services,
                       std::function<void(const std::string&)> status, ProgressFunction progress,
                       ProgressEventFunction progress_event, const SizeFormatter& size) {
    try {
        if (!storage_root.empty()) app::move_older_installation(storage_root, world);
        OperationLog log(game_dir, std::move(status));
        std::unique_ptr<PackUpdater> updater =
            services.updater(game_dir, log.writer(), std::move(progress), std::move(progress_event), world.id);
        delivery::RepairResult result = updater->repair(world.manifest_url);
        // Without a formatter the byte count is shown raw, for example 2048 becomes "2048 Б".
        const std::string downloaded = size ? size(result.downloaded) : std::to_string(result.downloaded) + " Б";
        return "Проверка завершена · проверено: " + std::to_string(result.checked) +
               " · исправлено: " + std::to_string(result.repaired) + " · загружено: " + downloaded;
    } catch (const std::exception& error) {
        return std::string("Ошибка восстановления: ") + error.what();
    }
}

}  // namespace korva::play
