/*
 * Fills an instance store with three sample records. One of them gets local files in its mods,
 * disabled_mods and resourcepacks folders, a memory setting, a launch time and a backup.
 */
#include "ui/pages/instance_samples.h"

#include <fstream>

#include "instances/backup_service.h"

namespace korva::ui::pages {

void write_sample_instances(const instances::InstanceService& store) {
    store.create("Ванильное выживание", "1.20.4", "vanilla");
    store.create("NeoForge Tech", "1.21.1", "neoforge", "21.1.77");
    // Only this third record is kept. The file writes, the save and the backup below all use its
    // id.
    instances::UserInstance main = store.create("Fabric Performance", "1.21.1", "fabric", "0.16.9");
    const std::filesystem::path folder = store.path_for(main.id);
    for (const char* name : {"sodium-fabric-0.6.0+mc1.21.1.jar", "lithium-fabric-0.13.0.jar",
                             "iris-fabric-1.8.0+mc1.21.1.jar", "fabric-api-0.102.0+1.21.1.jar"})
        std::ofstream(folder / "mods" / name, std::ios::binary) << "sample " << name;
    std::ofstream(folder / "disabled_mods" / "entityculling-fabric-1.7.0.jar", std::ios::binary) << "sample";
    std::ofstream(folder / "resourcepacks" / "Faithful 32x.zip", std::ios::binary) << "sample";
    // Reloads the record after the files are written, so that `save` writes over the record as the
    // store holds it now rather than over the copy `create` returned.
    main = store.load(main.id);
    // 6144 MB, which `memory_gb` shows as "6".
    main.memory_mb = 6144;
    main.last_launch = "2026-12-16T19:42:07Z";
    store.save(main);
    // The backup is taken last, after the save.
    instances::BackupService(store).create(main.id);
}

}  // namespace korva::ui::pages
