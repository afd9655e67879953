// The built-in pack importer the window uses by default: the CurseForge-format archive importer.

#include "delivery/curseforge_importer.h"
#include "play/services.h"

namespace korva::play {
namespace {

// Forwards each PackImporter call unchanged to one CurseForgeImporter built for the game directory
// and pack id, so the play flow depends only on the interface.
class CurseForgePackImporter final : public PackImporter {
public:
    CurseForgePackImporter(const std::filesystem::path& game_dir, const std::string& pack_id, LogFunction log,
                           ProgressFunction progress)
        : importer_(game_dir, pack_id, std::move(log), std::move(progress)) {}

    void repair_installed() override { importer_.repair_installed(); }
    bool is_installed(const std::filesystem::path& archive) override { return importer_.is_installed(archive); }
    bool verify() override { return importer_.verify(); }
    void install(const std::filesystem::path& archive) override { importer_.install(archive); }
    void quarantine_extra_mods() override { importer_.quarantine_extra_mods(); }

private:
    delivery::CurseForgeImporter importer_;
};

}  // namespace

// The factory captures nothing. Each call builds a new importer, moves the log and progress
// callbacks into it, and hands it back as a PackImporter that the caller owns.
ImporterFactory default_pack_importer_factory() {
    return [](const std::filesystem::path& game_dir, const std::string& pack_id, LogFunction log,
              ProgressFunction progress) -> std::unique_ptr<PackImporter> {
        return std::make_unique<CurseForgePackImporter>(game_dir, pack_id, std::move(log), std::move(progress));
    };
}

}  // namespace korva::play
