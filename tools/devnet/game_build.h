#pragma once
// The stand-in's game: a small Java program (game/) whose jars the build makes beside the
// stand-in.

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

// The game's jars as the build made them. Throws std::runtime_error naming a missing jar.
GameJars game_jars();

}  // namespace korva::devnet
