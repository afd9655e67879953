#pragma once
// The text checks of world submissions: the words and paths that must never travel in a package,
// member names, slugs, tags and the metadata a creator may set.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace korva::studio {

inline constexpr std::array<std::string_view, 7> WORLD_CATEGORIES = {"TECH",       "RPG",      "VANILLA", "ADVENTURE",
                                                                     "INDUSTRIAL", "SURVIVAL", "OTHER"};
inline constexpr std::array<std::string_view, 3> CHANNELS = {"dev", "beta", "stable"};
inline constexpr std::array<std::string_view, 3> VISIBILITIES = {"public", "private", "unlisted"};
// Fields only the catalogue's own authority sets.
inline constexpr std::array<std::string_view, 6> TRUSTED_CATALOGUE_FIELDS = {
    "signed", "official", "launchAllowed", "installAllowed", "creatorVerified", "installManifest"};

// True when `text` holds, in any case, "token", "cookie", "authorization", "secret", "password" or
// "api" followed directly or after one "_" or "-" by "key", or "private" followed so by "key".
bool has_secret_word(std::string_view text);

// True when `text` holds a drive path (a letter not preceded by a letter or digit, then ":" and
// "/" or "\"), or starts with "/" or with "\\".
bool has_absolute_path(std::string_view text);

// Throws ValueError "Unsafe submission path" for a member name that is empty, absolute, holds
// "\", NUL or an absolute path, or has a "..", "." or empty part.
void check_member_name(std::string_view name);

// A slug of lower-case ASCII letters and digits in groups joined by single "-", at most 64
// characters; from `fallback` (or "world") when `value` gives none.
std::string safe_slug(std::string_view value, std::string_view fallback = "world");

// Tags from a comma-separated text or a list: trimmed, inner white space single, first letter in
// upper case, case-folded duplicates dropped. Throws ValueError "Use no more than 12 tags" and
// "Invalid tag: <tag>".
std::vector<std::string> normalize_tags(const core::Json& value);

// The trimmed text of a field. Throws ValueError "Invalid submission field: <name>" for a value
// that is not text, longer than `limit` characters or, when `required`, empty after trimming;
// "Unsafe submission field: <name>" for one holding "<script" or a field whose name has a secret
// word.
std::string clean_text(const core::Json& value, std::string_view name, std::int64_t limit = 8000,
                       bool required = false);

// The metadata a submission carries, keys in their fixed order. Throws ValueError "Submission
// metadata must be an object", PermissionError "Creator cannot set trusted catalogue fields"
// (unless `allow_trust`), the field errors of clean_text and normalize_tags, "Invalid category,
// channel or visibility" and "<key> must use HTTPS".
core::Json validate_metadata(const core::Json& metadata, bool allow_trust = false);

}  // namespace korva::studio
