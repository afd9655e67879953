#pragma once
// The kind of a failed delivery, as the windows group them for the player: "integrity",
// "storage", "network", "permission" or "internal".

#include <exception>
#include <string>
#include <string_view>

namespace korva::delivery {

std::string classify_error(const std::exception& error);

// The words of a message without the paths, URLs and host names in it: a user or host name
// must not decide the kind of an error ("/home/sasha/…" is no hash failure).
std::string message_words(std::string_view message);

}  // namespace korva::delivery
