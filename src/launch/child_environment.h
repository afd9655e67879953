#pragma once
// What the programs the launch starts (the game, a loader installer's processors) never inherit
// from the launcher's environment: its own settings and secrets are none of their business.

#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace korva::launch {

// The game ticket reaches the game only when the launch sets it; an inherited one never does.
inline constexpr std::string_view GAME_TICKET_VARIABLE = "KORVA_GAME_TICKET";

inline constexpr std::string_view PRIVATE_VARIABLES[] = {
    "KORVA_ENVIRONMENT",        "KORVA_PRIVATE_UI", "KORVA_DISABLE_SELF_UPDATE",   "KORVA_COMPACT_UI",
    "KORVA_CURSEFORGE_API_KEY", "QT_PLUGIN_PATH",   "QT_QPA_PLATFORM_PLUGIN_PATH",
};

inline std::vector<std::string> private_variables() {
    return {std::begin(PRIVATE_VARIABLES), std::end(PRIVATE_VARIABLES)};
}

}  // namespace korva::launch
