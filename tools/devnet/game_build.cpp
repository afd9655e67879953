#include "devnet/game_build.h"

#include <optional>
#include <stdexcept>
#include <utility>

#include "core/file_io.h"
#include "core/hasher.h"
#include "core/process.h"

#ifndef KORVA_DEVNET_GAME_SOURCES
#error "KORVA_DEVNET_GAME_SOURCES names the folder of the game's Java sources"
#endif
#if !defined(KORVA_JAVAC) || !defined(KORVA_JAR)
#error "KORVA_JAVAC and KORVA_JAR name the Java compiler and archiver"
#endif

namespace korva::devnet {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const char* const SOURCES[] = {"korva/devnet/Game.java", "korva/devnet/FabricLoader.java",
                               "korva/devnet/NeoForgeLoader.java"};

std::string read_existing(const fs::path& path) {
    std::optional<std::string> bytes = core::read_file(path);
    if (!bytes) throw std::runtime_error("missing " + path.string());
    return std::move(*bytes);
}

void run(const std::vector<std::string>& args, const char* what) {
    core::RunResult result = core::run_captured(args, 180s);
    if (result.exit_code != 0)
        throw std::runtime_error(std::string("building the game failed at ") + what + ":\n" + result.output +
                                 result.errors);
}

}  // namespace

GameJars build_game(const fs::path& dir) {
    const fs::path sources(KORVA_DEVNET_GAME_SOURCES);
    std::string all;
    for (const char* source : SOURCES) all += read_existing(sources / source);
    // One folder per version of the sources: a changed game is built afresh, never mixed.
    const fs::path out = dir / core::sha256_hex(all).substr(0, 16);
    const fs::path client = out / "korva-devnet-game.jar", loader = out / "korva-devnet-loader.jar",
                   neoforge = out / "korva-devnet-neoforge-loader.jar";
    if (!fs::is_regular_file(client) || !fs::is_regular_file(loader) || !fs::is_regular_file(neoforge)) {
        const fs::path classes = out / "classes";
        fs::remove_all(out);
        fs::create_directories(classes);
        std::vector<std::string> javac = {KORVA_JAVAC, "-encoding", "UTF-8", "--release", "17", "-d", classes.string()};
        for (const char* source : SOURCES) javac.push_back((sources / source).string());
        run(javac, "javac");
        const fs::path jar(KORVA_JAR);
        std::vector<std::string> pack_client = {
            jar.string(), "cf", (out / "client.part").string(), "-C", classes.string(), "korva/devnet/Game.class"};
        // Swing's listener is an inner class of its own.
        for (const auto& entry : fs::directory_iterator(classes / "korva/devnet")) {
            std::string name = entry.path().filename().string();
            if (name.rfind("Game$", 0) == 0)
                pack_client.insert(pack_client.end(), {"-C", classes.string(), "korva/devnet/" + name});
        }
        run(pack_client, "jar");
        run({jar.string(), "cf", (out / "loader.part").string(), "-C", classes.string(),
             "korva/devnet/FabricLoader.class"},
            "jar");
        run({jar.string(), "cf", (out / "neoforge.part").string(), "-C", classes.string(),
             "korva/devnet/NeoForgeLoader.class"},
            "jar");
        fs::rename(out / "client.part", client);
        fs::rename(out / "loader.part", loader);
        fs::rename(out / "neoforge.part", neoforge);
    }
    return GameJars{read_existing(client), read_existing(loader), read_existing(neoforge)};
}

}  // namespace korva::devnet
