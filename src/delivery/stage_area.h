#pragma once
// Where downloads of a file sync wait until they are verified and swapped in:
// `.korva-launcher/staging/<key>/<entry path>.part`. The key binds a stage file to the release
// version and the content expected there, so a partial download is only ever resumed towards
// the same bytes, and a new release with a changed file never appends to an old partial file.

#include <filesystem>
#include <optional>
#include <string>

#include "core/pinned_directory.h"
#include "delivery/manifest.h"
#include "delivery/owned_files.h"

namespace korva::delivery {

inline constexpr std::size_t STAGE_KEY_LENGTH = 24;

// The folder below the staging directory that holds an entry's stage file for a release.
std::string stage_key(const PackRelease& release, const PackFile& entry);

// The stage file of an entry, relative to the game directory.
std::string stage_path(const PackRelease& release, const PackFile& entry);

struct StageSlot {
    core::PinnedDirectory directory;
    std::string name;
};

class StageArea {
public:
    // Pins the staging directory of a game directory, creating it when missing.
    explicit StageArea(const std::filesystem::path& game_dir);

    // The pinned directory and name of an entry's stage file; the directories are made when
    // missing (stage files are scratch: their directories need not survive a crash).
    StageSlot slot(const PackRelease& release, const PackFile& entry) const;
    // The same, or nothing when the directory does not exist.
    std::optional<StageSlot> existing(const PackRelease& release, const PackFile& entry) const;
    // Removes the directories of an entry's stage file that are empty now that it has moved.
    void prune(const PackRelease& release, const PackFile& entry) const;
    // Makes every stage file's content durable at once (see PinnedDirectory::sync_file_system).
    bool sync_file_system() const { return staging_.sync_file_system(); }

private:
    core::PinnedDirectory staging_;
};

}  // namespace korva::delivery
