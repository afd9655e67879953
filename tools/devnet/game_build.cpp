/*
 * Reads the three jars of the local game from the folder that KORVA_DEVNET_GAME_DIR names, which
 * must be defined at compile time, and returns their bytes.
 */
#include "devnet/game_build.h"

#include <optional>
#include <stdexcept>
#include <utility>

#include "core/file_io.h"

#ifndef KORVA_DEVNET_GAME_DIR
#error "KORVA_DEVNET_GAME_DIR names the folder where the build puts the game's jars"
#endif

namespace korva::devnet {

namespace fs = std::filesystem;

namespace {

std::string read_jar(const char* name) {
    const fs::path path = fs::path(KORVA_DEVNET_GAME_DIR) / name;
    std::optional<std::string> bytes = core::read_file(path);
    // When read_file returns nothing, the call throws with the full path instead of serving an
    // empty jar.
    if (!bytes) throw std::runtime_error("missing " + path.string() + ": the build makes it (korva_devnet_game)");
    return std::move(*bytes);
}

}  // namespace

GameJars game_jars() {
    return GameJars{read_jar("korva-devnet-game.jar"), read_jar("korva-devnet-loader.jar"),
                    read_jar("korva-devnet-neoforge-loader.jar")};
}

}  // namespace korva::devnet
