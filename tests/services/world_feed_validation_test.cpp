// Reading the remote world feed: what is refused, with which message, and how accepted values are
// normalised.

#include <gtest/gtest.h>

#include "core/errors.h"
#include "services/remote_world_content.h"

namespace korva::services {
namespace {

using core::Json;

// Calls validate_feed directly with a fixed feed URL, whose origin every asset URL must share, and
// a fixed set of official ids. error_of turns each call into the thrown message or "accepted", so
// a table of payloads can be matched against exact messages. entry wraps one object's members into
// a one-element array and sets id to main when none is given. The second test shows that a bare
// array and a {"worlds": [...]} wrapper give equal results, and how values are trimmed,
// lowercased, truncated, parsed or filled in.
const std::string FEED = "https://feed.test/worlds.json";
// Any id outside this set is refused as unknown.
const std::set<std::string> OFFICIAL = {"main", "building", "tech"};

std::string error_of(const Json& payload) {
    try {
        validate_feed(payload, FEED, OFFICIAL);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "accepted";
}

Json entry(std::string members) {
    Json value = Json::parse(members);
    if (!value.contains("id")) value["id"] = "main";
    return Json::array({value});
}

TEST(WorldFeed, EachViolationRefusesThePayloadWithItsMessage) {
    // The name is 601 characters, of which 590 are x and 11 are trailing spaces.
    const std::string long_name = std::string(590, 'x') + std::string(11, ' ');
    struct Case {
        Json payload;
        std::string message;
    };
    // Four entries for three official ids are refused as a whole payload, while two entries that
    // repeat main get the duplicate message. A poster URL on port 8443 fails the HTTPS rule rather
    // than the origin rule. In the theme case with a bad textMode and a null accent, the text-mode
    // message wins. A player count is refused when maxPlayers is 0 or above 100000, or when
    // players is negative, a boolean or a non-number string.
    const Case cases[] = {
        {Json::parse(R"({"items": []})"), "Invalid remote worlds payload"},
        {Json::parse(R"([{"id": "main"}, {"id": "tech"}, {"id": "building"}, {"id": "main"}])"),
         "Invalid remote worlds payload"},
        {Json::parse(R"(["main"])"), "Invalid remote world entry"},
        {entry(R"({"id": "other"})"), "Unknown or duplicate remote world"},
        {Json::parse(R"([{"id": "main"}, {"id": "main"}])"), "Unknown or duplicate remote world"},
        {entry(R"({"id": 7})"), "Invalid remote world field: id"},
        {entry(Json{{"name", long_name}}.dump()), "Invalid remote world field: name"},
        {entry(R"({"season": "   "})"), "Invalid remote world field: season"},
        {entry(R"({"category": null})"), "Invalid remote world field: category"},
        {entry(R"({"presentation": "poster.png"})"), "Invalid remote presentation"},
        {entry(R"({"presentation": {"type": "gif", "image": "https://feed.test/a.png"}})"),
         "Invalid remote presentation type"},
        {entry(R"({"presentation": {"type": "image"}})"), "Invalid remote world field: presentation.image"},
        {entry(R"({"presentation": {"type": "image", "image": "https://cdn.test/a.png"}})"),
         "Remote asset must use the feed origin: presentation.image"},
        {entry(R"({"presentation": {"type": "image", "image": "https://feed.test:8443/a.png"}})"),
         "Only HTTPS without credentials on port 443 is allowed"},
        {entry(R"({"presentation": {"type": "video", "video": "https://feed.test/v.mp4"}})"),
         "Invalid remote world field: presentation.poster"},
        {entry(R"({"presentation": {"type": "video", "video": "https://feed.test/v.avi",
                                    "poster": "https://feed.test/p.png"}})"),
         "Видео мира должно иметь формат WebM или MP4"},
        {entry(R"({"theme": []})"), "Invalid remote theme"},
        {entry(R"({"theme": {"textMode": "dim", "accent": null}})"), "Некорректный режим текста"},
        {entry(R"({"theme": {"accent": 5}})"), "Invalid remote world field: theme.accent"},
        {entry(R"({"theme": {"overlayStrength": 0.95}})"), "Некорректная сила затемнения"},
        {entry(R"({"theme": {"overlayStrength": true}})"), "Invalid remote theme"},
        {entry(R"({"status": "paused"})"), "Invalid remote world status"},
        {entry(R"({"players": 5, "maxPlayers": 0})"), "Invalid remote player count"},
        {entry(R"({"maxPlayers": 100001})"), "Invalid remote player count"},
        {entry(R"({"players": -1, "maxPlayers": 10})"), "Invalid remote player count"},
        {entry(R"({"players": true, "maxPlayers": 10})"), "Invalid remote player count"},
        {entry(R"({"players": "many", "maxPlayers": 10})"), "Invalid remote player count"},
    };
    for (const Case& c : cases) {
        // The payload dump is cut to 200 characters because the long name would flood the trace.
        SCOPED_TRACE(c.payload.dump().substr(0, 200));
        EXPECT_EQ(error_of(c.payload), c.message);
    }
}

TEST(WorldFeed, AcceptedValuesAreNormalised) {
    Json world = Json::parse(R"({
        "id": "main", "name": "  Rivetholm  ", "category": "tech",
        "presentation": {"type": "VIDEO", "video": "https://FEED.test/v/loop.MP4?x=1",
                         "poster": "https://feed.test/p.gif", "fallbackImage": ""},
        "theme": {"accent": "blue", "textMode": "Dark", "overlayStrength": "0.5"},
        "status": "ONLINE", "players": 12.9, "maxPlayers": "40"})");
    // A description of 600 characters is kept whole, although the name case above refuses 601.
    world["description"] = std::string(600, 'd');
    auto listed = validate_feed(Json::array({world, Json{{"id", "tech"}}}), FEED, OFFICIAL);
    auto wrapped = validate_feed(Json{{"worlds", Json::array({world, Json{{"id", "tech"}}})}}, FEED, OFFICIAL);
    EXPECT_EQ(listed, wrapped);
    ASSERT_EQ(listed.size(), 2u);
    // As the expected value shows: the name is trimmed, type, textMode and status are lowercased,
    // and the video URL keeps its case and query. The .gif poster passes validation, accent blue
    // becomes #4aa8ff with a foreground added, the overlay string "0.5" becomes 0.5, players 12.9
    // becomes 12, and the string "40" becomes 40.
    EXPECT_EQ(listed[0], Json::parse(R"({
        "id": "main", "name": "Rivetholm", "description": ")" +
                                     std::string(600, 'd') + R"(", "category": "tech",
        "presentation": {"type": "video", "video": "https://FEED.test/v/loop.MP4?x=1",
                         "poster": "https://feed.test/p.gif", "fallbackImage": ""},
        "theme": {"accent": "#4aa8ff", "accentForeground": "#06111d", "textMode": "dark", "overlayStrength": 0.5},
        "status": "online", "players": 12, "maxPlayers": 40})"));
    // A bare id gets defaults: status unavailable and both player counts 0.
    EXPECT_EQ(listed[1], Json::parse(R"({"id": "tech", "status": "unavailable", "players": 0, "maxPlayers": 0})"));
}

}  // namespace
}  // namespace korva::services
