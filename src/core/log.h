#pragma once
// Diagnostics the launcher itself emits (not the per-world operation logs): one plain line on
// standard error. Used where a fault must be reported but must not stop the caller.

#include <string_view>

namespace korva::core {

void log_line(std::string_view text);

}  // namespace korva::core
