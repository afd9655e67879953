#pragma once
// What the platform branches of the process layer share: the checks of a request, how a child's
// arguments and environment are spelled for the operating system, and the byte limit of captured
// output. Kept apart from the branches so both follow one set of rules and the Windows spelling
// can be checked on any machine.

#include <string>
#include <string_view>
#include <vector>

#include "core/process.h"

namespace korva::core {

// Refuses what the operating system would silently cut or misread: an empty argument list, a
// NUL character in an argument, an environment name that is empty or holds "=" or NUL, a NUL
// in an environment value, file output without a file. Throws ValueError.
void validate_process_request(const std::vector<std::string>& args, const ProcessOptions& options);

// The single command line that makes a Windows child's C runtime (CommandLineToArgvW rules)
// split it back into exactly `args`. The program name follows the simpler rule CreateProcess
// uses for it, so it is refused (ValueError) when it holds a double quote.
std::string windows_command_line(const std::vector<std::string>& args);

// The child's environment as "NAME=value" entries, built from the launcher's own entries
// `current` and the options. Windows compares names without regard to case; POSIX exactly.
// Entries of `current` whose name starts with "=" (Windows' per-drive directories) are kept
// like any other.
std::vector<std::string> child_environment(const std::vector<std::string>& current, const ProcessOptions& options,
                                           bool names_ignore_case);

// Appends `bytes` to `text` up to `max_bytes` in all; what does not fit is dropped and marks
// `truncated`.
void append_bounded(std::string& text, std::string_view bytes, std::size_t max_bytes, bool& truncated);

}  // namespace korva::core
