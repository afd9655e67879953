#pragma once
// What interrupted or superseded work leaves in the state directory, and its clearing: a killed
// archive download leaves its "pack-<random>.part", a killed write of the import state its
// "pack-state-<random>.tmp", and every release that is no longer installed its cached archive
// and its stage files. The caller holds the update lock.

#include <filesystem>

#include "delivery/manifest.h"

namespace korva::delivery {

// Removes the temporaries of downloads and state writes that a kill stopped.
void remove_interrupted_temporaries(const std::filesystem::path& game_dir);

// After a successful update to `release`: removes the cached archives and the stage files that
// belong to any other release, so the disk in use does not grow with every release.
void remove_superseded_downloads(const std::filesystem::path& game_dir, const PackRelease& release);

}  // namespace korva::delivery
