#pragma once
// Character-level handling of the texts a creator types into submission metadata: counting and
// trimming by code point, white space and letters of any script, and case mapping as people
// expect it ("ß" upper-cases to "SS"). A byte that starts no valid UTF-8 sequence counts as one
// character that is neither space nor letter.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/utf8.h"

namespace korva::studio {

// Calls `visit(code, bytes)` for each character of `text` in order, `code` empty for an invalid
// byte.
template <class Visit>
void each_character(std::string_view text, Visit&& visit) {
    while (!text.empty()) {
        const std::optional<core::Utf8Char> next = core::decode_utf8(text);
        const std::size_t length = next ? next->length : 1;
        visit(next ? std::optional<char32_t>(next->code) : std::nullopt, text.substr(0, length));
        text.remove_prefix(length);
    }
}

std::int64_t character_count(std::string_view text);

// White space of any script (spaces, tabs, line breaks, no-break and wide spaces).
bool is_unicode_space(char32_t code);
// Letters and digits of any script.
bool is_letter_or_number(char32_t code);

// `text` without white space at its ends.
std::string unicode_trim(std::string_view text);
// The white-space separated words of `text`.
std::vector<std::string> unicode_words(std::string_view text);

std::string unicode_upper(std::string_view text);
std::string unicode_lower(std::string_view text);

}  // namespace korva::studio
