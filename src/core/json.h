#pragma once
// JSON as the launcher keeps it in files: key order preserved, two-space indentation,
// non-ASCII characters written as they are, no trailing newline.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace korva::core {

using Json = nlohmann::ordered_json;

// The file text of a JSON value. Throws ValueError when a string holds invalid UTF-8.
std::string to_file_text(const Json& value);

// Parses JSON text; throws ValueError with the parser's explanation on bad input.
Json parse_json(std::string_view text);

// Parses JSON text, or nothing when the text is not JSON.
std::optional<Json> try_parse_json(std::string_view text);

// Python-like "whole number" reading used by stored files: integers as they are, floats
// truncated, booleans as 0/1, and text holding an optionally signed decimal integer.
// Anything else (null, a word, an object) throws ValueError.
std::int64_t whole_number(const Json& value);

// The text form of a value as the stored files have always used it: strings as they are,
// numbers and booleans in their JSON spelling, anything else as compact JSON.
std::string text_form(const Json& value);

// Member lookup on an object with a default for a missing key (or a non-object value).
const Json* member(const Json& object, std::string_view key);

// The text value of a member, or `fallback` when it is missing or not text.
std::string string_or(const Json& object, std::string_view key, std::string_view fallback = {});

}  // namespace korva::core
