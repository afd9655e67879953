#pragma once
// A synthetic Forge-style loader installer, as NeoForge's and Forge's Maven hosts publish it: an
// install profile whose client processor (fake_game/Processor.java, run by a real JVM) writes the
// loader's client jar from a file inside the installer and a literal, with an older copy of a
// library the profile also lists in a newer version on its classpath, and a version inheriting
// from the game whose main class starts the game through the loader's jar, with the ignore list
// the real ones pass. Its libraries are
// published on the game mirror; the game version it installs for must be published there too.

#include <functional>
#include <string>

#include "core/json.h"
#include "support/game_mirror.h"

namespace korva::test {

// What the processor reads from the installer and appends: its output is their concatenation.
inline constexpr const char* INSTALLER_SEED = "seed from the installer\n";
inline constexpr const char* INSTALLER_STAMP = "stamp";
// Where the processor's and the loader's jars live, relative to the library directory.
inline constexpr const char* PROCESSOR_LIBRARY_PATH = "com/korva/test/processor/1.0/processor-1.0.jar";
inline constexpr const char* LOADER_LIBRARY_PATH = "com/korva/test/loader/1.0/loader-1.0.jar";
// Two versions of one artifact in the install profile; its processor runs with the older.
inline constexpr const char* HELPER_NEW_PATH = "com/korva/test/helper/2.0/helper-2.0.jar";
inline constexpr const char* HELPER_OLD_PATH = "com/korva/test/helper/1.0/helper-1.0.jar";

// One loader release as its Maven host publishes it.
struct LoaderFlavor {
    std::string name;         // the launch request's loader
    std::string game;         // the game version it installs for
    std::string version;      // the loader version
    std::string id;           // the version id its installation creates
    std::string maven;        // the repository root
    std::string coordinate;   // of the loader's client jar, which the processor makes
    std::string client_path;  // that jar, relative to the game directory
    std::string installer_url;
};

LoaderFlavor neoforge_flavor(const std::string& game, const std::string& version);
LoaderFlavor forge_flavor(const std::string& game, const std::string& version);

// The installer's last word on its install profile and version metadata (a bad path, a failing step, ...).
using InstallerEdit = std::function<void(core::Json& profile, core::Json& version)>;

struct InstallerSpec {
    // The loader's entry point: its jar's bytes (empty: the fake Forge-style loader) and main class.
    std::string loader_jar = {};
    std::string main_class = "korva.fake.loader.BootstrapLauncher";
    InstallerEdit edit = {};
};

// The installer's bytes; its processor's and loader's jars are published on `mirror`.
std::string loader_installer(GameMirror& mirror, const LoaderFlavor& flavor, const InstallerSpec& spec = {});

// What the host publishes beside the installer.
enum class InstallerDigest { sha256, sha1, none, wrong };

// Serves the installer at its address with the chosen digest file beside it.
void publish_loader_installer(GameMirror& mirror, const LoaderFlavor& flavor, const std::string& bytes,
                              InstallerDigest digest = InstallerDigest::sha256);

}  // namespace korva::test
