#pragma once
// What a world's play area says when no operation of this window is under way on it: the play
// label, whether the button may be pressed, and the client status line, from the world's
// access, its visibility, the account and the delivery state stored for it.

#include <QString>

#include <optional>
#include <string>

#include "core/json.h"
#include "delivery/install_state.h"

namespace korva::ui::platform {

struct WorldPlayInputs {
    const core::Json* access = nullptr;  // the world's build-access entry, if any
    bool coming_soon = false;
    bool signed_in = false;
    // The stored delivery state; nothing while it is still being read.
    std::optional<delivery::InstallSnapshot> snapshot;
    // Whether this window runs a launch or repair of the world now, or the world's game.
    bool busy = false;
    bool game_running = false;  // the world's own game
};

struct WorldPlayState {
    QString label;
    bool enabled = false;
    // The client status line; nothing leaves the line as it is.
    std::optional<QString> status_line;
};

// The label a delivery state gives the play button, with the percentage of a known download.
QString install_state_label(const delivery::InstallSnapshot& snapshot);

WorldPlayState world_play_state(const WorldPlayInputs& inputs);

}  // namespace korva::ui::platform
