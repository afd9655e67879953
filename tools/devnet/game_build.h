#pragma once
// The stand-in's game: a small Java program compiled with javac at the first start (and again
// whenever its sources change) into the stand-in's folder.

#include <filesystem>
#include <string>

namespace korva::devnet {

struct GameJars {
    std::string client;           // main class korva.devnet.Game
    std::string loader;           // main class korva.devnet.FabricLoader, runs with the client on the class path
    std::string neoforge_loader;  // main class korva.devnet.NeoForgeLoader, likewise
};

inline constexpr const char* GAME_MAIN_CLASS = "korva.devnet.Game";
inline constexpr const char* LOADER_MAIN_CLASS = "korva.devnet.FabricLoader";
inline constexpr const char* NEOFORGE_LOADER_MAIN_CLASS = "korva.devnet.NeoForgeLoader";

// Builds (or finds already built) the game's jars under `dir`. Throws std::runtime_error with
// javac's or jar's own output when a build fails.
GameJars build_game(const std::filesystem::path& dir);

}  // namespace korva::devnet
