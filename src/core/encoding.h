#pragma once
// Strict text forms of binary values, for data whose bytes are signed or compared: exactly one
// spelling of each value is accepted, so two texts that differ can never stand for the same bytes.

#include <cstddef>
#include <string>
#include <string_view>

namespace korva::core {

// Base64 with the standard alphabet and "=" padding (RFC 4648, section 4).
std::string base64_encode(std::string_view bytes);

// Decodes Base64 as base64_encode writes it and nothing else: a length that is a multiple of
// four, padding where and only where it belongs, no whitespace or other characters, and the
// unused low bits of the last symbol zero. Throws ValueError "Invalid Base64" otherwise.
std::string base64_decode(std::string_view text);

// Lower-case hexadecimal.
std::string hex_encode(std::string_view bytes);

// Decodes lower-case hexadecimal of even length; upper-case digits, whitespace and anything
// else throw ValueError "Invalid hexadecimal text". Keys and digests are written in lower case
// everywhere in the launcher, so one spelling is enough.
std::string hex_decode(std::string_view text);

// True when `text` is the lower-case hexadecimal of exactly `bytes` bytes.
bool is_lower_hex(std::string_view text, std::size_t bytes);

}  // namespace korva::core
