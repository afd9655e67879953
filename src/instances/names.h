#pragma once
// The checks on names that come from the player, from catalogues and from archives before they
// become file names, folder names or parts of paths and installer addresses.

#include <cstddef>
#include <string>
#include <string_view>

namespace korva::instances {

inline constexpr std::size_t NAME_LIMIT = 64;  // characters of an instance name
inline constexpr std::size_t LOADER_VERSION_LIMIT = 64;

// `value` when it is a bare file name of ASCII letters, digits, ".", "_", "+", "(", ")", "-" and
// space that is not empty, "." or ".."; else throws ValueError "Недопустимое имя файла".
std::string safe_filename(std::string_view value);

// The trimmed name of an instance. Throws ValueError "Название сборки должно содержать 1–64
// символа" when it is empty, longer than 64 characters or not UTF-8.
std::string instance_name(std::string_view value);

// `base` shortened at a character boundary so that `base + suffix` stays within 64 characters:
// a snapshot, copy or import named after a long name still gets a valid name.
std::string name_with_suffix(std::string_view base, std::string_view suffix);

// A label fit for a file name: each run of characters other than ASCII letters, digits, "_" and
// "-" becomes one "-", and "-" is trimmed from both ends; `fallback` when nothing is left.
std::string file_label(std::string_view label, std::string_view fallback);

// Throws ValueError "Некорректная версия Minecraft" unless `version` is two or three groups of
// digits joined by dots.
void check_minecraft_version(std::string_view version);

// Throws ValueError "Некорректная версия загрузчика" unless `version` is empty or a plain version
// token: letters, digits, ".", "-", "+", "_", at most 64 characters, no "..". The loader version
// becomes part of folder names and installer addresses.
void check_loader_version(std::string_view version);

}  // namespace korva::instances
