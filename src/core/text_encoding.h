#pragma once
// JSON documents received as bytes may be UTF-8, UTF-16 or UTF-32; the encoding is told by the
// byte-order mark or, without one, by where the first characters' zero bytes fall.

#include <string>
#include <string_view>

#include "core/utf8.h"

namespace korva::core {

// The document as UTF-8 text. Throws ValueError when the bytes are not valid in the detected
// encoding.
std::string json_text_from_bytes(std::string_view bytes);

}  // namespace korva::core
