#pragma once
// Where a mod of a creator project must be present.

#include <array>
#include <string_view>

namespace korva::studio {

// Both sides, client only, server only, not yet known, optional on the client.
inline constexpr std::array<std::string_view, 5> SIDES = {"both", "client", "server", "unknown", "optional-client"};

}  // namespace korva::studio
