#pragma once
// The kind of a failed delivery, as the windows group them for the player: "integrity",
// "storage", "network", "permission" or "internal".

#include <exception>
#include <string>

namespace korva::delivery {

// The kind the error carries; an exception that is not one of ours is "internal".
std::string classify_error(const std::exception& error);

}  // namespace korva::delivery
