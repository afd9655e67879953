#pragma once
// Paths and UTF-8 text. Relative paths travel as UTF-8 strings; on Windows a path built from a
// plain std::string would be read in the ANSI code page, so conversions go through char8_t.

#include <filesystem>
#include <string>
#include <string_view>

namespace korva::core {

inline std::filesystem::path path_from_utf8(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string utf8_of(const std::filesystem::path& path) {
    std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

#ifdef _WIN32
// The extended-length form (\\?\C:\...) of an absolute path, which lifts the 260-character
// limit and turns off the Win32 name rewriting (trailing dots and spaces, device names).
std::wstring extended_length(const std::filesystem::path& absolute);
#endif

}  // namespace korva::core
