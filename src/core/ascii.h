#pragma once
// ASCII-only case mapping and trimming, for protocol and file-format tokens (host names, ids,
// loader names) whose handling must not depend on the locale. File-name comparisons use
// case_fold instead.

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace korva::core {

// The ASCII white space of the C locale: space, tab, line feed, carriage return, vertical tab and
// form feed.
inline constexpr std::string_view ASCII_SPACE = " \t\n\r\v\f";

// `text` without the ASCII white space at its ends.
inline std::string_view ascii_trim(std::string_view text) {
    const std::size_t first = text.find_first_not_of(ASCII_SPACE);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(ASCII_SPACE) - first + 1);
}

inline std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    return out;
}

inline std::string ascii_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
    return out;
}

// Whether `text` is exactly `length` lower-case hexadecimal digits, as digests are written.
// Where upper case is accepted too, callers pass the text through ascii_lower first.
inline bool is_hex(std::string_view text, std::size_t length) {
    return text.size() == length && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

}  // namespace korva::core
