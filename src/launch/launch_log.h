#pragma once
// The launch log: where the steps of a world launch report what they did and what they left
// alone. The launch worker passes a writer that appends each line to the world's
// launcher-updater.log; without one, lines go to the launcher's own diagnostics.

#include <functional>
#include <string_view>

namespace korva::launch {

using LaunchLog = std::function<void(std::string_view line)>;

// Sends one line to `log`, or to core::log_line when no log was given.
void write_log(const LaunchLog& log, std::string_view line);

}  // namespace korva::launch
