#pragma once
// Many relative paths written out as files below one root together, as an archive's members are:
// checked as a set before the first of them is written, so that no write fails half-way on a
// clash the names already show.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace korva::core {

// The longest name of one level and the longest relative path such a set may hold: what every
// file system the launcher runs on can create below a root of ordinary length.
inline constexpr std::size_t MAX_NAME_BYTES = 255;
inline constexpr std::size_t MAX_RELATIVE_PATH_BYTES = 1024;

// True when no name of `path` ("/"-separated, relative) and not the whole is longer than the
// limits above.
bool within_path_limits(std::string_view path);

// The position of a path of `paths` ("/"-separated relative paths) that cannot be a file beside
// the others, or nothing when every path can be: a name or a path longer than the limits above,
// or, of two paths equal under Unicode full case folding or of which one is a folder of the
// other under case folding, the later of the two. Time and memory grow with the names' total
// length, not with how deep they go.
std::optional<std::size_t> first_unwritable_path(std::span<const std::string> paths);

}  // namespace korva::core
