/*
 * Validates and normalizes the text a creator sends with a world. pattern_view reduces text to one
 * byte per character, and has_secret_word and has_absolute_path search that form;
 * check_member_name adds per-part path rules on top. validate_metadata builds the metadata object
 * one field at a time through clean_text, normalize_tags and safe_slug. It then checks the
 * fixed-choice fields against the header's lists and requires HTTPS for the link fields. Failures
 * are always reported by throwing ValueError or PermissionError, and nothing is kept between
 * calls.
 */
#include "studio/submission_text.h"

#include <algorithm>
#include <set>

#include "core/case_folding.h"
#include "core/errors.h"
#include "studio/unicode_text.h"

namespace korva::studio {

using core::Json;

namespace {

constexpr std::size_t MAX_SLUG_LENGTH = 64;
constexpr std::size_t MAX_TAGS = 12;
constexpr std::int64_t MAX_TAG_LENGTH = 28;
// Matched as plain substrings, so words that merely contain them also match, such as "tokenizer"
// or "secretary".
constexpr std::string_view SECRET_WORDS[] = {"token",      "cookie",      "authorization", "secret",
                                             "password",   "apikey",      "api_key",       "api-key",
                                             "privatekey", "private_key", "private-key"};
// validate_metadata writes each of these keys, as an empty text when it is absent.
constexpr std::string_view LINK_KEYS[] = {"website", "discord", "telegram", "support"};
// Stands for every character that can take part in no pattern.
constexpr char OTHER = '\x01';

// The text as the secret and path patterns see it, one byte per character: letters lower-cased
// (with the few non-ASCII characters that case-insensitive matching takes for "i", "k" and "s"),
// ASCII punctuation and digits as they are, anything else OTHER. Invalid bytes are left out, as a
// reader that ignores undecodable bytes would see the text.
std::string pattern_view(std::string_view text) {
    std::string view;
    view.reserve(text.size());
    // Dropping invalid bytes joins their neighbours: "pass", then an invalid byte, then "word" is
    // seen as "password".
    each_character(text, [&](std::optional<char32_t> code, std::string_view) {
        if (!code) return;
        const char32_t c = *code;
        // With this mapping, "TO" followed by the Kelvin sign and "EN" is seen as "token".
        if (c >= 'A' && c <= 'Z')
            view.push_back(static_cast<char>(c - 'A' + 'a'));
        else if (c < 0x80)
            view.push_back(static_cast<char>(c));
        else if (c == 0x0130 || c == 0x0131)  // dotted and dotless I
            view.push_back('i');
        else if (c == 0x017F)  // long s
            view.push_back('s');
        else if (c == 0x212A)  // Kelvin sign
            view.push_back('k');
        else
            view.push_back(OTHER);
    });
    return view;
}

// Only lower case is tested, because the view has already lower-cased ASCII.
bool is_pattern_letter(char c) {
    return c >= 'a' && c <= 'z';
}

bool is_pattern_letter_or_digit(char c) {
    return is_pattern_letter(c) || (c >= '0' && c <= '9');
}

template <std::size_t N>
bool is_one_of(std::string_view value, const std::array<std::string_view, N>& allowed) {
    return std::find(allowed.begin(), allowed.end(), value) != allowed.end();
}

bool is_slug_character(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Each run of characters other than a-z and 0-9 becomes one "-", the ends are trimmed of "-",
// and the first 64 characters are kept.
std::string slug_groups(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (is_slug_character(c))
            out.push_back(c);
        else if (!out.empty() && out.back() != '-')
            out.push_back('-');
    }
    if (!out.empty() && out.back() == '-') out.pop_back();
    return out.substr(0, MAX_SLUG_LENGTH);
}

// Drops every byte at or above 0x80, so "café" keeps only "caf".
std::string ascii_only(std::string_view text) {
    std::string out;
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x80) out.push_back(c);
    return out;
}

bool is_slug(std::string_view text) {
    return !text.empty() && text.front() != '-' && text.back() != '-' && text.find("--") == std::string_view::npos &&
           std::all_of(text.begin(), text.end(), [](char c) { return c == '-' || is_slug_character(c); });
}

// An invalid byte is never a tag character, so any tag holding one is rejected by check_tag.
bool is_tag_character(std::optional<char32_t> code) {
    if (!code) return false;
    const char32_t c = *code;
    return c == '_' || c == ' ' || c == '+' || c == '.' || c == '-' || is_letter_or_number(c);
}

// Collapses white space in the item's text form: "  open   world " becomes "open world".
std::string tag_text(const Json& item) {
    std::string text = core::text_form(item);
    std::string out;
    for (const std::string& word : unicode_words(text)) out += (out.empty() ? "" : " ") + word;
    return out;
}

void check_tag(const std::string& tag) {
    // The limit counts characters, with an invalid byte counted as one, not bytes.
    bool valid = character_count(tag) <= MAX_TAG_LENGTH;
    each_character(tag,
                   [&](std::optional<char32_t> code, std::string_view) { valid = valid && is_tag_character(code); });
    if (!valid) throw ValueError("Invalid tag: " + tag);
}

// Only the first decoded unit is upper-cased and the rest is kept as it is: "open world" becomes
// "Open world". The first unit can grow, as "ß" does to "SS".
std::string with_upper_first(const std::string& tag) {
    std::string first;
    std::string rest;
    each_character(
        tag, [&](std::optional<char32_t>, std::string_view bytes) { (first.empty() ? first : rest).append(bytes); });
    return unicode_upper(first) + rest;
}

std::vector<Json> tag_items(const Json& value) {
    std::vector<Json> items;
    if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        std::size_t start = 0;
        // Splits on every comma and keeps empty pieces: "a,,b" gives "a", "" and "b". The count
        // limit is applied before normalize_tags drops empty ones, so empty pieces count toward
        // the 12.
        for (std::size_t comma; (comma = text.find(',', start)) != std::string::npos; start = comma + 1)
            items.emplace_back(text.substr(start, comma - start));
        items.emplace_back(text.substr(start));
    } else if (value.is_array()) {
        items.assign(value.begin(), value.end());
    }
    // Any other JSON type, such as a number, an object or null, throws the same message as too
    // many tags.
    if ((!value.is_string() && !value.is_array()) || items.size() > MAX_TAGS)
        throw ValueError("Use no more than 12 tags");
    return items;
}

// The value of `key`, or `fallback` when the key is missing.
Json value_or(const Json& object, std::string_view key, const Json& fallback) {
    const auto found = object.find(key);
    return found == object.end() ? fallback : *found;
}

// Passes required as true, so a value that is empty after trimming throws. The fallback applies
// only when the key is missing, not when it is present but empty or null.
std::string required_text(const Json& metadata, std::string_view key, std::int64_t limit, const Json& fallback = {}) {
    return clean_text(value_or(metadata, key, fallback), key, limit, true);
}

}  // namespace

bool has_secret_word(std::string_view text) {
    // Searching the pattern view means that neither case nor the mapped look-alike letters can
    // hide a word.
    const std::string view = pattern_view(text);
    return std::any_of(std::begin(SECRET_WORDS), std::end(SECRET_WORDS),
                       [&](std::string_view word) { return view.find(word) != std::string::npos; });
}

bool has_absolute_path(std::string_view text) {
    const std::string view = pattern_view(text);
    // The second literal is two backslashes, the start of a network share path.
    if (view.starts_with('/') || view.starts_with("\\\\")) return true;
    for (std::size_t at = 0; at + 2 < view.size(); ++at) {
        if (is_pattern_letter(view[at]) && view[at + 1] == ':' && (view[at + 2] == '/' || view[at + 2] == '\\') &&
            (at == 0 || !is_pattern_letter_or_digit(view[at - 1])))
            return true;
    }
    return false;
}

void check_member_name(std::string_view name) {
    bool safe = !name.empty() && name.find('\\') == std::string_view::npos &&
                name.find('\0') == std::string_view::npos && !has_absolute_path(name);
    // Checks each "/"-separated part. "a//b" and a trailing "/" give an empty part, and "a/./b"
    // gives "."; all of these fail.
    for (std::size_t start = 0; safe;) {
        const std::size_t slash = name.find('/', start);
        // When no "/" is left, slash - start wraps to a large count and substr takes the rest of
        // the name.
        const std::string_view part = name.substr(start, slash - start);
        safe = !part.empty() && part != "." && part != "..";
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    if (!safe) throw ValueError("Unsafe submission path");
}

std::string safe_slug(std::string_view value, std::string_view fallback) {
    // The value is case-folded, stripped of non-ASCII and grouped, and is used only if it forms a
    // valid slug. "Мой Мир" leaves only a space, so the fallback is used. The fallback is not
    // stripped of non-ASCII, so its non-ASCII bytes become separators.
    std::string slug = slug_groups(ascii_only(core::case_fold(value)));
    if (is_slug(slug)) return slug;
    slug = slug_groups(core::case_fold(fallback));
    return slug.empty() ? "world" : slug;
}

std::vector<std::string> normalize_tags(const Json& value) {
    std::vector<std::string> tags;
    std::set<std::string> seen;
    // Duplicates are compared by the case-folded form after upper-casing the first character, and
    // the first spelling wins: "pvp, PvP" keeps only "Pvp".
    for (const Json& item : tag_items(value)) {
        const std::string tag = tag_text(item);
        if (tag.empty()) continue;
        // Runs after empty items are skipped, so an empty piece never throws.
        check_tag(tag);
        std::string kept = with_upper_first(tag);
        if (seen.insert(core::case_fold(kept)).second) tags.push_back(std::move(kept));
    }
    return tags;
}

std::string clean_text(const Json& value, std::string_view name, std::int64_t limit, bool required) {
    const std::string invalid = "Invalid submission field: " + std::string(name);
    if (!value.is_string()) throw ValueError(invalid);
    const std::string& text = value.get_ref<const std::string&>();
    // The length is checked before trimming, so surrounding spaces count: with a limit of 12,
    // eleven letters and two spaces fail.
    if (character_count(text) > limit) throw ValueError(invalid);
    std::string trimmed = unicode_trim(text);
    if (required && trimmed.empty()) throw ValueError(invalid);
    // The "<script" search runs on the untrimmed, case-folded text, so "<SCRIPT" is caught too.
    if (core::case_fold(text).find("<script") != std::string::npos || has_secret_word(name))
        throw ValueError("Unsafe submission field: " + std::string(name));
    return trimmed;
}

Json validate_metadata(const Json& metadata, bool allow_trust) {
    if (!metadata.is_object()) throw ValueError("Submission metadata must be an object");
    // Only key presence is tested, so a trusted field set to null or false is also refused.
    if (!allow_trust && std::any_of(TRUSTED_CATALOGUE_FIELDS.begin(), TRUSTED_CATALOGUE_FIELDS.end(),
                                    [&](std::string_view field) { return metadata.contains(field); }))
        throw PermissionError("Creator cannot set trusted catalogue fields");

    Json result = Json::object();
    result["title"] = required_text(metadata, "title", 120);
    result["shortName"] = required_text(metadata, "shortName", 12);
    result["summary"] = required_text(metadata, "summary", 280);
    result["description"] = required_text(metadata, "description", 12000);
    // Defaults to "OTHER" and is upper-cased before the list check, so "rpg" is accepted as "RPG".
    result["category"] = unicode_upper(required_text(metadata, "category", 24, "OTHER"));
    result["tags"] = normalize_tags(value_or(metadata, "tags", Json::array()));
    result["language"] = unicode_lower(required_text(metadata, "language", 12, "ru"));
    const Json slug = value_or(metadata, "slug", "");
    // A slug that is missing, not text or empty falls back to the cleaned title. safe_slug then
    // keeps its own "world" fallback.
    const bool own_slug = slug.is_string() && !slug.get_ref<const std::string&>().empty();
    result["slug"] = safe_slug(own_slug ? slug.get_ref<const std::string&>() : result["title"].get<std::string>());
    result["channel"] = unicode_lower(required_text(metadata, "channel", 12, "dev"));
    result["visibility"] = unicode_lower(required_text(metadata, "visibility", 12, "private"));
    // Checked after case mapping, so each field matches its list in the list's own case.
    if (!is_one_of(result["category"].get<std::string>(), WORLD_CATEGORIES) ||
        !is_one_of(result["channel"].get<std::string>(), CHANNELS) ||
        !is_one_of(result["visibility"].get<std::string>(), VISIBILITIES))
        throw ValueError("Invalid category, channel or visibility");
    for (const std::string_view key : LINK_KEYS) {
        std::string link = clean_text(value_or(metadata, key, ""), key, 500);
        if (!link.empty() && !link.starts_with("https://")) throw ValueError(std::string(key) + " must use HTTPS");
        result[std::string(key)] = std::move(link);
    }
    return result;
}

}  // namespace korva::studio
