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

// A value on one line with ", " between items and ": " after keys, non-ASCII characters as they
// are: the form of records kept inside archives. Throws ValueError for invalid UTF-8.
std::string to_line_text(const Json& value);

// How deep arrays and objects may nest in a document read from anywhere. Copying and writing a
// value recurses once per level, so a document nested without end would exhaust the stack; no
// file or answer the launcher reads comes near this depth.
inline constexpr int MAX_JSON_DEPTH = 128;

// Throws ValueError "Invalid JSON: nested deeper than 128 levels" when the text's arrays and
// objects nest deeper than MAX_JSON_DEPTH. Reads the text once, without parsing it.
void check_json_depth(std::string_view text);

// Parses JSON text; throws ValueError with the parser's explanation on bad input, a document
// nested too deep included.
Json parse_json(std::string_view text);

// Parses JSON text, or nothing when the text is not JSON or nests too deep.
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
