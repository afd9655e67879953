#pragma once
// Installs a world's CurseForge-format pack archive into its game directory: the archive's file
// references downloaded from CurseForge and checked, its overrides unpacked, and everything
// swapped in through the pack file transaction with the importer's state. Also verifies an
// installation, tells whether an archive is the installed one, migrates an installation away
// from files the pack's fixes remove, and moves mods the pack does not own into a quarantine.
// One importer is made per operation; every operation holds the game directory's update lock.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/transport_options.h"
#include "delivery/curseforge_endpoints.h"
#include "delivery/curseforge_pack.h"
#include "delivery/delivery_recorder.h"
#include "delivery/resumable_download.h"

namespace korva::delivery {

// What the importer needs from outside besides the game directory; tests pin the CurseForge
// hosts to their own servers and pass a sleeper that does not wait.
struct ImporterOptions {
    core::TransportOptions transport;
    Sleeper sleep;
};

class CurseForgeImporter {
public:
    // Throws the path policy's errors for an unusable game directory.
    CurseForgeImporter(const std::filesystem::path& instance, std::string pack_id, LogFunction log = print_line,
                       ProgressFunction progress = {}, ImporterOptions options = {});

    const std::filesystem::path& game_dir() const { return game_dir_; }
    const std::filesystem::path& update_dir() const { return update_dir_; }
    const std::string& pack_id() const { return pack_id_; }

    // True when every recorded file is in place with its recorded size and SHA-256 (the game's
    // options and files under "config", which the player may edit, need only exist). Never
    // fails: any fault answers false.
    bool verify();
    // True when the installed state is this pack's and was made from an archive with the same
    // SHA-256. Files are not hashed. Never fails.
    bool is_installed(const std::filesystem::path& archive_path);
    // Moves the files that the pack's fixes remove out of an installation into the quarantine
    // and drops them from the state. Nothing is downloaded.
    void repair_installed();
    // Moves every jar in "mods" that the installed pack does not own into a new quarantine
    // folder; answers the moved names.
    std::vector<std::string> quarantine_extra_mods();
    // Installs the archive and answers the new state. On any failure the game directory is as
    // it was.
    core::Json install(const std::filesystem::path& archive_path,
                       const std::string& version = std::string(DEFAULT_PACK_VERSION));

private:
    // Settles what interrupted work left: the pack file transaction and stray temporaries.
    void settle() const;
    core::Json install_locked(const std::filesystem::path& archive_path, const std::string& version);
    bool verify_locked() const;
    // `current` is the import state as read before the install began, under the same lock.
    void swap_in(const std::filesystem::path& staging, const core::Json& state,
                 const std::optional<core::Json>& current) const;

    std::filesystem::path game_dir_;
    std::filesystem::path update_dir_;
    std::string pack_id_;
    LogFunction log_;
    ProgressFunction progress_;
    ImporterOptions options_;
};

}  // namespace korva::delivery
