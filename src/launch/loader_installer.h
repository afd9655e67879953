#pragma once
// NeoForge and Forge (game versions 1.13 and later), installed from the loader's own installer
// the way it installs a client, without its window: the installer jar comes from the loader's
// Maven host and is opened only once it matches the digest the host publishes beside it; its
// version metadata and install profile name the libraries to fetch (each checked against the
// digest they give) and the processors to run with the player's Java. The loader version's
// metadata is written last, only when every step succeeded, so a failed installation is simply
// tried again.

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "launch/game_installer.h"

namespace korva::launch {

inline constexpr std::string_view NEOFORGE_MAVEN = "https://maven.neoforged.net/releases/";
inline constexpr std::string_view FORGE_MAVEN = "https://maven.minecraftforge.net/";
inline constexpr std::string_view FORGE_METADATA_URL =
    "https://maven.minecraftforge.net/net/minecraftforge/forge/maven-metadata.xml";
inline constexpr std::int64_t MAX_FORGE_METADATA_BYTES = 4 * 1024 * 1024;
inline constexpr std::int64_t MAX_INSTALL_PROFILE_BYTES = 16 * 1024 * 1024;
// Where an installation unpacks the installer and what its processors read, removed afterwards.
inline constexpr std::string_view LOADER_WORK_DIR = ".korva-launcher/loader-install";
// The game directory's own launcher folder: its update lock is held by every install, update or
// repair of the directory, a loader installation included.
inline constexpr std::string_view LOADER_LOCK_DIR = ".korva-launcher";
// A processor remaps or patches the whole game: minutes on a slow machine, never an hour.
inline constexpr std::chrono::minutes PROCESSOR_TIMEOUT{30};

// One loader version to install.
struct LoaderRelease {
    std::string name;  // "NeoForge" or "Forge", for messages
    std::string minecraft_version;
    std::string loader_version;
    std::string id;  // the version id its installation creates
    std::string installer_url;

    bool operator==(const LoaderRelease&) const = default;
};

// NeoForge `version` for `minecraft`: "neoforge-<version>". Throws ValueError for a version text
// that cannot be part of a path.
LoaderRelease neoforge_release(const std::string& minecraft, const std::string& version);

// "<minecraft>-forge-<version>": the version id an installation of this Forge creates. The
// parts are not checked here; forge_release checks them and the id.
std::string forge_version_id(std::string_view minecraft, std::string_view version);

// Forge `version` for `minecraft`: "<minecraft>-forge-<version>". Also refuses an empty version
// and game versions before 1.13 (see check_forge_game).
LoaderRelease forge_release(const std::string& minecraft, const std::string& version);

// Throws ValueError "Forge для Minecraft <version> не поддерживается: нужна версия 1.13 или
// новее" for a game version before 1.13 (their installers work another way) or of no release form.
void check_forge_game(const std::string& minecraft);

// The newest Forge version for `minecraft` that Forge's Maven metadata lists. Throws NotFoundError
// when it lists none.
std::string newest_forge(const GameDownloader& downloader, const std::string& minecraft);

// How processors run: the validated Java, and the log file their output is appended to.
struct ProcessorRuntime {
    std::filesystem::path java;
    std::filesystem::path log_file;
    std::chrono::milliseconds timeout = PROCESSOR_TIMEOUT;
};

// True when the loader version `id` is installed and every file of it that its installer made
// (not downloadable, so not repaired at launch) is still the one recorded then. Reads only local
// files.
bool loader_intact(GameInstaller& installer, const std::string& id);

// Installs the game version, then the loader, and answers the loader's version id. The loader is
// installed under the game directory's update lock, after clearing the work folders of any
// installation that ended in a crash. Throws the errors of the downloads and checks, RuntimeError
// core::UPDATE_LOCK_BUSY while another operation holds the lock, ValueError when the installer's digest is not
// published or does not match, when the installer describes another version or names anything outside the game
// directory, RuntimeError when a processor fails, TimeoutError when one runs too long.
std::string install_loader(GameInstaller& installer, const LoaderRelease& release, const ProcessorRuntime& runtime,
                           const InstallCallbacks& callbacks);

}  // namespace korva::launch
