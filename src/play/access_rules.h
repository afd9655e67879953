#pragma once
// A world's build access as the account service grants it, read the same way by the details,
// the play button and every launch check: the mode in upper case ("OPEN" when absent), and the
// `allowed` flag, which grants access only when it is there and true, whatever the mode: access
// fails closed. A world without an entry is open.

#include <string>

#include "core/json.h"

namespace korva::play {

inline constexpr const char* ACCESS_REFUSED_TEXT = "Сборка временно недоступна.";

// The entry of a world in an access map, or null when the map holds none (or is no map).
const core::Json* access_entry(const core::Json& access, const std::string& world_id);

std::string access_mode(const core::Json* entry);
bool access_allowed(const core::Json* entry);
// The entry's message, or ACCESS_REFUSED_TEXT when it has none.
std::string access_message(const core::Json* entry);

// The map the window starts with until the service answers: the main world held back.
core::Json initial_build_access();

}  // namespace korva::play
