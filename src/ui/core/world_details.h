#pragma once
// The texts and colours the window shows for the selected world: its server line, players, the
// play button and the status line, from its access entry and its last server check.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "app/catalog.h"
#include "core/json.h"

namespace korva::ui {

struct ServerState {
    bool reachable = false;
    std::int64_t players = 0;
    std::int64_t maximum = 0;
};

// What the large play button says: the states a world's details choose from, then those of a
// launch under way. The window keeps a look per label in this order.
enum class PlayLabel { play, refused, coming_soon, preparing, running, stopping };

struct WorldDetails {
    std::string server_line;
    std::string colour;  // "#rrggbb"
    std::string players;
    PlayLabel play = PlayLabel::play;
    bool play_enabled = true;
    // A text for the status line, when the world's access asks for one.
    std::optional<std::string> status_line;
};

WorldDetails world_details(const app::ServerProfile& world, const core::Json* access, const ServerState* state);

// "NeoForge", "Fabric", "Vanilla"; any other loader with its first letter in capitals.
std::string loader_display_name(const std::string& loader);

// A progress bar's maximum and value for byte counts of any size: the maximum is the larger of
// total and 1, and both are scaled down together until the maximum fits an int.
std::pair<int, int> scaled_progress(std::int64_t done, std::int64_t total);

// The footer text of a world's installed build.
std::string installed_build_text(const std::string& version);

}  // namespace korva::ui
