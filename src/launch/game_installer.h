#pragma once
// Installing a game version into a game directory the way the game expects to find it: its
// metadata under versions/<id>, the client jar, the libraries for this machine, the asset index
// and objects, the logging configuration. The metadata file is written last and marks a complete
// installation; an installed version is checked from the local record alone, so it installs (and
// launches) with no network at all, and a repeated installation fetches only what is missing or
// does not match its digest.

#include <filesystem>
#include <string>

#include "core/json.h"
#include "core/transport_options.h"
#include "launch/game_download.h"
#include "launch/library_rules.h"
#include "launch/verified_files.h"

namespace korva::launch {

// The status an installation reports where a launcher would install a Java runtime. This one
// never does (the player's Java runs the game); the caller shows what it uses instead.
inline constexpr std::string_view JAVA_RUNTIME_STATUS = "Install java runtime";

class GameInstaller {
public:
    // `download_workers`: how many files are fetched at once.
    explicit GameInstaller(std::filesystem::path game_dir, core::TransportOptions transport = {},
                           int download_workers = DOWNLOAD_WORKERS);

    // Installs `id` and every version it inherits from, and answers its own metadata. Throws
    // the errors of the downloads and checks; what was fetched before a failure stays for the
    // next attempt, but the metadata file appears only once everything is in place.
    core::Json install_version(const std::string& id, const InstallCallbacks& callbacks);

    // Writes a version's metadata, atomically: the last step of an installation.
    void write_version(const std::string& id, std::string_view bytes);

    const std::filesystem::path& game_dir() const { return game_dir_; }
    const RuleContext& rules() const { return rules_; }
    VerifiedFiles& files() { return files_; }
    const GameDownloader& downloader() const { return downloader_; }

private:
    core::Json install_chain(const std::string& id, const InstallCallbacks& callbacks, int depth);
    // `assets`: a version that inherits them has them checked with the version it inherits from.
    void install_files(const core::Json& merged, const InstallCallbacks& callbacks, bool assets);

    std::filesystem::path game_dir_;
    RuleContext rules_;
    VerifiedFiles files_;
    GameDownloader downloader_;
};

// The client jar, the libraries and the logging configuration a merged version needs on this
// machine. Checked by the path policy and against the game hosts; throws ValueError.
std::vector<RemoteFile> version_files(const core::Json& merged, const RuleContext& rules);

// "versions/<jar>/<jar>.jar": the client jar that runs a merged version.
std::string client_jar_path(const core::Json& merged);

// The client jar of a merged version as its metadata lists it, when it lists one.
std::optional<RemoteFile> client_jar_file(const core::Json& merged);

// The logging configuration file of a merged version, when it names one.
std::optional<RemoteFile> logging_file(const core::Json& merged);

}  // namespace korva::launch
