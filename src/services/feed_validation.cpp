// The strict reading of the world feed: every member has one JSON type, every text a length
// limit, every asset the feed's own origin.

#include <QString>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

#include "core/ascii.h"
#include "core/errors.h"
#include "core/origin.h"
#include "services/remote_world_content.h"

namespace korva::services {
namespace {

using core::Json;

// The accepted statuses; a status is compared only after ascii_lower.
const char* const STATUSES[] = {"closed", "online", "offline", "development", "maintenance", "unavailable"};
constexpr std::int64_t MAX_PLAYERS = 100'000;

// Counts UTF-8 code points by skipping continuation bytes (10xxxxxx). For example, "é" is two
// bytes but counts as one character.
std::size_t char_count(const std::string& text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

const Json* present(const Json& object, std::string_view key) {
    const Json* value = core::member(object, key);
    return value && !value->is_null() ? value : nullptr;
}

// A text member: at most 600 characters before trimming, not blank when required; trimmed.
std::string text_field(const Json* value, const std::string& path, bool required) {
    // A JSON null counts as missing, so an optional field that is null gives an empty string.
    if (!value || value->is_null()) {
        if (required) throw ValueError("Invalid remote world field: " + path);
        return {};
    }
    if (!value->is_string()) throw ValueError("Invalid remote world field: " + path);
    std::string text = value->get<std::string>();
    // Trimming goes through QString, so Unicode whitespace is trimmed too, while the length limit
    // applies to the untrimmed text.
    QString trimmed = QString::fromStdString(text).trimmed();
    if (char_count(text) > MAX_FEED_TEXT_CHARS || (required && trimmed.isEmpty()))
        throw ValueError("Invalid remote world field: " + path);
    return trimmed.toStdString();
}

std::string asset_url(const Json& object, std::string_view key, const std::string& path, const core::Origin& feed) {
    std::string url = text_field(core::member(object, key), path, true);
    // The asset's origin must equal the origin of the feed URL, so an asset on any other origin is
    // refused.
    if (core::origin(url) != feed) throw ValueError("Remote asset must use the feed origin: " + path);
    return url;
}

Json read_presentation(const Json& value, const core::Origin& feed) {
    if (!value.is_object()) throw ValueError("Invalid remote presentation");
    // The type is case-insensitive: "IMAGE" is accepted, and the result always stores the
    // lower-case form.
    std::string type = core::ascii_lower(text_field(core::member(value, "type"), "presentation.type", true));
    if (type == "image") return {{"type", "image"}, {"image", asset_url(value, "image", "presentation.image", feed)}};
    if (type != "video") throw ValueError("Invalid remote presentation type");
    WorldPresentation video;
    video.type = "video";
    video.video = asset_url(value, "video", "presentation.video", feed);
    video.poster = asset_url(value, "poster", "presentation.poster", feed);
    const Json* fallback = present(value, "fallbackImage");
    // An empty string means no fallback image. Any other non-string value goes on to asset_url,
    // where text_field refuses it.
    if (fallback && !(fallback->is_string() && fallback->get<std::string>().empty()))
        video.fallback_image = asset_url(value, "fallbackImage", "presentation.fallbackImage", feed);
    video.validate();
    return {
        {"type", "video"}, {"video", video.video}, {"poster", video.poster}, {"fallbackImage", video.fallback_image}};
}

double overlay_strength(const Json* value) {
    // Absent or null gives the default 0.78.
    if (!value) return 0.78;
    // A flag is not a number, whatever a loose reader would make of it.
    if (value->is_number()) return value->get<double>();
    if (value->is_string()) {
        std::string text = QString::fromStdString(value->get<std::string>()).trimmed().toStdString();
        double number = 0;
        // The whole trimmed string must parse: " 0.5 " gives 0.5, while "0.5x", an empty string,
        // "inf" and "nan" are refused.
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
        if (error == std::errc() && end == text.data() + text.size() && !text.empty() && std::isfinite(number))
            return number;
    }
    throw ValueError("Invalid remote theme");
}

Json read_theme(const Json& value) {
    if (!value.is_object()) throw ValueError("Invalid remote theme");
    // A null member takes its default like an absent one.
    auto text_or = [&](std::string_view key, std::string_view fallback, const std::string& path) {
        const Json* member = present(value, key);
        return member ? text_field(member, path, true) : std::string(fallback);
    };
    WorldTheme theme;
    theme.accent = text_or("accent", DEFAULT_ACCENT, "theme.accent");
    theme.text_mode = core::ascii_lower(text_or("textMode", "light", "theme.textMode"));
    theme.accent_foreground = text_or("accentForeground", DEFAULT_ACCENT_FOREGROUND, "theme.accentForeground");
    theme.overlay_strength = overlay_strength(present(value, "overlayStrength"));
    // The validated copy replaces theme, and its fields are the ones the result holds.
    theme = theme.validate();
    return {{"accent", theme.accent},
            {"accentForeground", theme.accent_foreground},
            {"textMode", theme.text_mode},
            {"overlayStrength", theme.overlay_strength}};
}

std::int64_t player_count(const Json* value) {
    if (!value) return 0;
    // Integers are kept as they are. Floats are truncated toward zero (12.9 gives 12), and values
    // beyond ±1e15 are refused.
    if (value->is_number_integer()) return value->get<std::int64_t>();
    if (value->is_number_float()) {
        double number = std::trunc(value->get<double>());
        if (number >= -1e15 && number <= 1e15) return static_cast<std::int64_t>(number);
    } else if (value->is_string()) {
        std::string text = QString::fromStdString(value->get<std::string>()).trimmed().toStdString();
        std::int64_t number = 0;
        // std::from_chars does not accept a leading '+', so it is skipped here. "+" alone leaves
        // begin equal to end and is refused, while "-5" parses and is then rejected by the range
        // check in read_entry.
        const char* begin = text.data() + (!text.empty() && text[0] == '+' ? 1 : 0);
        auto [end, error] = std::from_chars(begin, text.data() + text.size(), number);
        if (error == std::errc() && end == text.data() + text.size() && begin != end) return number;
    }
    // Booleans, objects and words are not counts.
    throw ValueError("Invalid remote player count");
}

Json read_entry(const Json& entry, const std::set<std::string>& official, std::set<std::string>& seen,
                const core::Origin& feed) {
    if (!entry.is_object()) throw ValueError("Invalid remote world entry");
    std::string id = text_field(core::member(entry, "id"), "id", true);
    // `seen` is shared across every entry of the feed, so an id must belong to the official set
    // and may appear only once.
    if (!official.count(id) || !seen.insert(id).second) throw ValueError("Unknown or duplicate remote world");
    Json item = {{"id", id}};
    for (const char* key : {"name", "season", "description", "category"}) {
        // contains() is true for an explicit null, and text_field with required set then throws: a
        // present member must be real text.
        if (entry.contains(key)) item[key] = text_field(core::member(entry, key), key, true);
    }
    if (const Json* presentation = present(entry, "presentation"))
        item["presentation"] = read_presentation(*presentation, feed);
    if (const Json* theme = present(entry, "theme")) item["theme"] = read_theme(*theme);
    const Json* status = present(entry, "status");
    // An absent or null status becomes "unavailable". A non-string status becomes "", which is not
    // in STATUSES and therefore throws.
    std::string status_text = status && status->is_string() ? core::ascii_lower(status->get<std::string>()) : "";
    if (!status) status_text = "unavailable";
    if (std::find(std::begin(STATUSES), std::end(STATUSES), status_text) == std::end(STATUSES))
        throw ValueError("Invalid remote world status");
    item["status"] = status_text;
    std::int64_t players = player_count(present(entry, "players"));
    std::int64_t max_players = player_count(present(entry, "maxPlayers"));
    // The counts must satisfy 0 ≤ players ≤ maxPlayers ≤ 100000. Both absent gives 0 and 0, which
    // passes; players 5 with maxPlayers absent fails.
    if (players < 0 || players > max_players || max_players > MAX_PLAYERS)
        throw ValueError("Invalid remote player count");
    item["players"] = players;
    item["maxPlayers"] = max_players;
    return item;
}

}  // namespace

std::vector<Json> validate_feed(const Json& payload, const std::string& feed_url,
                                const std::set<std::string>& official_ids) {
    // The payload may be an object holding "worlds" or a bare array. A list longer than the
    // official set is refused before any entry is read.
    const Json* worlds = payload.is_object() ? core::member(payload, "worlds") : &payload;
    if (!worlds || !worlds->is_array() || worlds->size() > official_ids.size())
        throw ValueError("Invalid remote worlds payload");
    core::Origin feed = core::origin(feed_url);
    std::set<std::string> seen;
    std::vector<Json> items;
    for (const Json& entry : *worlds) items.push_back(read_entry(entry, official_ids, seen, feed));
    return items;
}

}  // namespace korva::services
