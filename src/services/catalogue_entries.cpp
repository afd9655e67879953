/*
 * Checks one world entry by walking its JSON recursively: the id must be a short path-safe token,
 * every string and every key is counted in characters against the text limit, and anything that is
 * a link or looks like one must pass the origin check. Every refusal throws the same ValueError,
 * so a caller learns only that the entry was refused, not why.
 */
#include "services/catalogue_entries.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "core/ascii.h"
#include "core/errors.h"
#include "core/origin.h"

namespace korva::services {
namespace {

[[noreturn]] void refuse() {
    throw ValueError("Invalid catalogue payload");
}

// Counts characters, not bytes: "aé" is three bytes but two characters, so a text at the limit may
// take several times MAX_CATALOGUE_TEXT_CHARS bytes.
std::size_t characters(std::string_view text) {
    // Parsed JSON text is valid UTF-8: every byte but a continuation byte starts a character.
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xc0) != 0x80; }));
}

bool is_safe_id(const core::Json& id) {
    if (!id.is_string()) return false;
    const std::string& text = id.get_ref<const std::string&>();
    return !text.empty() && text.size() <= MAX_WORLD_ID_CHARS && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

// "http:" or "https:" in any case: a scheme, not a word that happens to begin with "http".
bool looks_like_link(std::string_view text) {
    const std::string start = core::ascii_lower(text.substr(0, 6));
    return start.rfind("http:", 0) == 0 || start == "https:";
}

bool is_link_key(std::string_view key) {
    // A suffix test in any case: "avatarUrl" and "URL" are link keys, "urls" is not.
    return key.size() >= 3 && core::ascii_lower(key.substr(key.size() - 3)) == "url";
}

void check_link(std::string_view url) {
    // Spaces, control bytes, DEL and backslashes are refused before parsing.
    const bool plain = std::none_of(url.begin(), url.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7f || c == '\\';
    });
    if (!plain) refuse();
    try {
        // Only whether origin() throws matters here; its result is discarded.
        core::origin(url);
    } catch (const ValueError&) {
        refuse();
    }
}

void check_text(std::string_view text) {
    if (characters(text) > MAX_CATALOGUE_TEXT_CHARS) refuse();
    if (looks_like_link(text)) check_link(text);
}

void check_value(const core::Json& value) {
    if (value.is_string()) return check_text(value.get_ref<const std::string&>());
    if (value.is_array()) {
        for (const core::Json& item : value) check_value(item);
        return;
    }
    if (!value.is_object()) return;
    for (const auto& [key, member] : value.items()) {
        if (characters(key) > MAX_CATALOGUE_TEXT_CHARS) refuse();
        if (is_link_key(key)) {
            // A null or empty member under a link key means no link; a number, list or object
            // there is refused.
            if (member.is_null() || (member.is_string() && member.get_ref<const std::string&>().empty())) continue;
            if (!member.is_string()) refuse();
            check_link(member.get_ref<const std::string&>());
        }
        // Recursing still applies the length limit to the link text itself.
        check_value(member);
    }
}

}  // namespace

void validate_catalogue_world(const core::Json& world) {
    const core::Json* id = core::member(world, "id");
    if (!world.is_object() || !id || !is_safe_id(*id)) refuse();
    check_value(world);
}

}  // namespace korva::services
