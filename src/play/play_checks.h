#pragma once
// What a press on play does, decided before any worker starts: ignored while an installation
// runs, a stop while the game runs, one of the refusals in their order, or a launch.

#include <cstdint>
#include <string>

#include "app/catalog.h"
#include "core/json.h"

namespace korva::play {

inline constexpr std::int64_t DEFAULT_MEMORY_MB = 4096;
inline constexpr const char* MEMORY_MINIMUM_TEXT =
    "Для Rivetholm требуется минимум 4096 МБ RAM. Увеличьте память в настройках.";

enum class PlayAction { ignore, stop_game, refuse, sign_in, start };
enum class RefusalKind { information, warning };

struct PlayDecision {
    PlayAction action = PlayAction::start;
    RefusalKind kind = RefusalKind::information;
    std::string title;
    std::string text;
};

struct PlayContext {
    bool launch_busy = false;
    bool has_game = false;      // a game process of the last launch is known
    bool game_running = false;  // and it still runs
    const app::ServerProfile* world = nullptr;
    bool signed_in = false;
    const core::Json* access = nullptr;  // the world's access entry, if any
    std::int64_t memory_mb = DEFAULT_MEMORY_MB;
};

PlayDecision check_play(const PlayContext& context);

// The configured `memory`, DEFAULT_MEMORY_MB when absent or not a whole number.
std::int64_t configured_memory(const core::Json& config);
// A configured flag, `fallback` when absent or not a boolean.
bool configured_flag(const core::Json& config, const char* key, bool fallback);

// True when the world has a memory minimum that `memory_mb` does not reach.
bool below_memory_minimum(const app::ServerProfile& world, std::int64_t memory_mb);

}  // namespace korva::play
