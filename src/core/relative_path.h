#pragma once
// Portable relative paths: "/"-separated, valid on Windows and POSIX alike, never escaping
// their root. Every stored or received relative path goes through relative_parts.

#include <string>
#include <string_view>
#include <vector>

#include "core/utf8.h"

namespace korva::core {

// The components of a relative path. Throws ValueError "Invalid relative path" (empty, not
// UTF-8 text, or a backslash anywhere) or "Invalid or ambiguous Windows path" (leading "/",
// empty, "." or ".." component, trailing space or dot, control or forbidden character,
// reserved device name).
std::vector<std::string> relative_parts(std::string_view value);

// True when the text is exactly one component that relative_parts accepts: safe to use as a
// directory or file name under a root.
bool is_safe_component(std::string_view value);

}  // namespace korva::core
