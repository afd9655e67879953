#pragma once
// UTF-8 decoding and encoding shared by the path rules, case folding and text conversion.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace korva::core {

struct Utf8Char {
    char32_t code;
    std::size_t length;  // bytes taken by the sequence
};

// The sequence at the start of non-empty `text`, or nothing when it is not valid UTF-8 (bad
// lead or continuation bytes, an overlong form, a surrogate, a value past U+10FFFF).
std::optional<Utf8Char> decode_utf8(std::string_view text);

// True when the whole text is valid UTF-8.
bool is_valid_utf8(std::string_view text);

// The number of characters (code points) of `text`; a byte that starts no valid sequence counts
// as one.
std::size_t character_count(std::string_view text);

// Appends one code point as UTF-8.
void append_utf8(std::string& out, char32_t code);

}  // namespace korva::core
