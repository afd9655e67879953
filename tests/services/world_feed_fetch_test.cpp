// Fetching the world feed from the TLS bench: asset downloads, the cache written only after a
// full success, and the content applied over the built-in views.

#include <gtest/gtest.h>

#include "core/errors.h"
#include "core/hasher.h"
#include "services/remote_world_content.h"
#include "services/world_assets.h"
#include "support/small_stack.h"
#include "support/temp_dir.h"
#include "support/tls_bench.h"

namespace korva::services {
namespace {

using core::Json;
namespace fs = std::filesystem;

// Drives RemoteWorldContent against a local TLS bench host named feed.test, whose request log lets
// tests count downloads per path. Each content() call builds a fresh object over the same cache
// path and bench transport, so only the cache JSON and the assets directory persist between calls.
// The tests check that a full fetch downloads every asset before the cache is written, that each
// refused fetch leaves the previous cache byte for byte, that an undownloadable video falls back
// to its poster, and that apply() overlays texts and local files on built-in views. PNG is the
// eight-byte PNG signature followed by text.
const std::string PNG = std::string("\x89PNG\r\n\x1a\n", 8) + "poster";

class WorldFeedTest : public ::testing::Test {
protected:
    korva::test::TlsBench bench_;
    // Members initialise in declaration order, so bench_ exists before add_host is called on it,
    // and dir_ exists before cache_ is built from it.
    korva::test::TlsHost& feed_ = bench_.add_host("feed.test");
    korva::test::TempDir dir_;
    fs::path cache_ = dir_ / "cache/official-worlds.json";
    Json payload_;
    std::optional<std::string> payload_text_;  // served instead of payload_ when set

    // The feed answers from payload_, which goes before the bench.
    ~WorldFeedTest() override { bench_.stop(); }

    void SetUp() override {
        // The handler reads payload_ and payload_text_ when each request arrives, so a test can
        // change them between fetches without registering the route again.
        feed_.server().Get("/worlds.json", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(payload_text_ ? *payload_text_ : payload_.dump(), "application/json");
        });
    }

    RemoteWorldContent content() const {
        // The URL carries surrounding spaces and the fetches still succeed, so the URL is trimmed.
        // Only main and building are official ids.
        return RemoteWorldContent(" https://feed.test/worlds.json ", cache_, {"main", "building"}, 4.0,
                                  bench_.transport());
    }

    std::size_t requests_for(const std::string& path) const {
        auto log = feed_.requests();
        return std::count_if(log.begin(), log.end(), [&](const auto& r) { return r.path == path; });
    }
};

TEST_F(WorldFeedTest, FetchDownloadsEveryAssetThenWritesTheCache) {
    feed_.serve("/a/main.png", PNG, "image/png");
    feed_.serve("/a/loop.webm", "webm-bytes", "video/webm");
    // PNG bytes served as image/jpeg with a charset parameter are still accepted, so this media
    // type with a parameter passes the check.
    feed_.serve("/a/poster.jpg", PNG, "image/jpeg; charset=binary");
    payload_ = Json::parse(R"({"worlds": [
        {"id": "main", "name": "Rivetholm", "presentation": {"type": "image", "image": "https://feed.test/a/main.png"}},
        {"id": "building", "presentation": {"type": "video", "video": "https://feed.test/a/loop.webm",
                                            "poster": "https://feed.test/a/poster.jpg"}}]})");
    RemoteWorlds worlds = content().fetch();
    ASSERT_EQ(worlds.size(), 2u);
    // The asset name is "<id>-<kind>-" plus the first 16 hex digits of the URL's SHA-256 and the
    // extension, for example main-image-<16 hex>.png.
    fs::path image = content().assets_dir() /
                     ("main-image-" + core::sha256_hex("https://feed.test/a/main.png").substr(0, 16) + ".png");
    EXPECT_EQ(korva::test::read_text(image), PNG);
    // The cache on disk reloads to exactly what fetch returned, so it is written only once the
    // fetch has finished.
    EXPECT_EQ(content().load_cache(), worlds);
    EXPECT_EQ(Json::parse(korva::test::read_text(cache_))["worlds"][0]["id"], "main");

    // The video plays from its cached file, never from the feed's host.
    app::ServerProfile server;
    server.id = "building";
    // The resolver returns each name unchanged, so built-in paths stay bare names such as
    // korva-hero.png.
    WorldView built_in = world_from_server(server, [](std::string_view name) { return fs::path(name); });
    WorldView view = content().apply({built_in}, worlds).at(0);
    EXPECT_EQ(view.presentation.type, "video");
    EXPECT_EQ(korva::test::read_text(view.presentation.video), "webm-bytes");
    EXPECT_EQ(korva::test::read_text(view.presentation.poster), PNG);
    // The feed gives no fallback, so the built-in fallback image survives the apply.
    EXPECT_EQ(view.presentation.fallback_image, "korva-hero.png");

    // Cached files of a usable size are not fetched again; an emptied one is.
    korva::test::write_text(image, "");
    content().fetch();
    // main.png is fetched by both fetches, while the poster and the video are reused from disk by
    // the second one: 2, 1 and 1 requests.
    EXPECT_EQ(requests_for("/a/main.png"), 2u);
    EXPECT_EQ(requests_for("/a/poster.jpg"), 1u);
    EXPECT_EQ(requests_for("/a/loop.webm"), 1u);
    // No file with a .part extension may be left in the assets directory after the fetches.
    for (const auto& file : fs::directory_iterator(content().assets_dir()))
        EXPECT_EQ(file.path().extension() == ".part", false) << file.path();

    // Without a feed URL nothing is read, even with a cache on disk.
    RemoteWorldContent off("", cache_, {"main", "building"});
    EXPECT_TRUE(off.load_cache().empty());
    EXPECT_TRUE(off.fetch().empty());
}

TEST_F(WorldFeedTest, AFailedFetchLeavesTheCacheAsItWas) {
    feed_.serve("/a/ok.png", PNG, "image/png");
    // This bare array has no presentation, so the first fetch writes a cache with name Old and
    // downloads nothing.
    payload_ = Json::parse(R"([{"id": "main", "name": "Old"}])");
    content().fetch();
    const std::string cached = korva::test::read_text(cache_);

    feed_.serve("/a/page.png", "<html></html>", "text/html");
    feed_.serve("/a/huge.png", std::string(MAX_WORLD_IMAGE_BYTES + 1, 'x'), "image/png");
    feed_.serve("/a/empty.png", "", "image/png");
    // A GIF served as image/gif gets a different message from the text/html page, so non-image
    // types and image formats that are not allowed are told apart.
    feed_.serve("/a/anim.gif", PNG, "image/gif");
    auto image_at = [](const std::string& path) {
        return Json::parse(R"([{"id": "main", "name": "New", "presentation": {"type": "image", "image": ")" +
                           std::string("https://feed.test") + path + R"("}}])");
    };
    struct Case {
        Json payload;
        std::string message;
    };
    const Case cases[] = {
        {image_at("/a/page.png"), "Remote poster has an unsupported content type"},
        {image_at("/a/huge.png"), "Remote poster is empty or too large"},
        {image_at("/a/empty.png"), "Remote poster is empty or too large"},
        {image_at("/a/anim.gif"), "Remote poster must use PNG, JPEG or WebP"},
        {Json::array({Json{{"id", "main"}, {"name", std::string(MAX_FEED_BYTES, 'n')}}}),
         "Remote worlds payload is too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        payload_ = c.payload;
        try {
            content().fetch();
            ADD_FAILURE() << "fetched";
        } catch (const ValueError& e) {
            EXPECT_EQ(e.what(), c.message);
        }
        // After every refusal the cache is still the text written by the first fetch.
        EXPECT_EQ(korva::test::read_text(cache_), cached);
    }
    // A feed nested far deeper than any real one is refused as it is read, even on a small stack.
    payload_text_ = R"([{"id": "main", "name": "Deep", "extra": )" + korva::test::deep_json(200'000) + "}]";
    korva::test::run_on_small_stack([&] {
        try {
            content().fetch();
            ADD_FAILURE() << "fetched";
        } catch (const ValueError& e) {
            // The depth limit in the message is 128 levels, far below the 200000 served.
            EXPECT_STREQ(e.what(), "Invalid JSON: nested deeper than 128 levels");
        }
    });
    EXPECT_EQ(korva::test::read_text(cache_), cached);
    // load_cache is keyed by id, and the cached world still carries the old name.
    EXPECT_EQ(content().load_cache().at("main")["name"], "Old");
    for (const auto& file : fs::directory_iterator(content().assets_dir()))
        EXPECT_EQ(file.path().extension() == ".part", false) << file.path();
}

TEST_F(WorldFeedTest, AVideoThatCannotBeTakenIsLeftOutAndTheRestOfTheFeedApplies) {
    feed_.serve("/a/main.png", PNG, "image/png");
    feed_.serve("/a/poster.png", PNG, "image/png");
    // application/octet-stream is not a video type, so this video is refused even though the file
    // exists.
    feed_.serve("/a/binary.webm", "webm-bytes", "application/octet-stream");
    app::ServerProfile server;
    server.id = "building";
    const WorldView built_in = world_from_server(server, [](std::string_view name) { return fs::path(name); });
    // Served with a type that is no video, and not served at all.
    for (const std::string video : {"/a/binary.webm", "/a/missing.mp4"}) {
        SCOPED_TRACE(video);
        payload_ = Json::parse(R"([
            {"id": "main", "name": "Rivetholm", "status": "online", "players": 4, "maxPlayers": 50,
             "presentation": {"type": "image", "image": "https://feed.test/a/main.png"}},
            {"id": "building", "season": "II", "theme": {"accent": "#112233"},
             "presentation": {"type": "video", "video": "https://feed.test)" +
                               video + R"(", "poster": "https://feed.test/a/poster.png"}}])");
        RemoteWorlds worlds = content().fetch();
        // Unlike a bad poster, a video that cannot be taken does not refuse the fetch: both worlds
        // are kept and cached.
        ASSERT_EQ(worlds.size(), 2u);
        EXPECT_EQ(worlds.at("main")["players"], 4);
        EXPECT_EQ(content().load_cache(), worlds);

        WorldView view = content().apply({built_in}, worlds).at(0);
        EXPECT_EQ(view.season, "II");
        EXPECT_EQ(view.theme.accent, "#112233");
        // With no local video, the world shows the poster as an image.
        EXPECT_EQ(view.presentation.type, "image");
        EXPECT_EQ(korva::test::read_text(view.presentation.image), PNG);  // the poster
    }
}

TEST_F(WorldFeedTest, ContentAppliesOverTheBuiltInViewsWhereItsFilesAreLocal) {
    feed_.serve("/a/main.png", PNG, "image/png");
    payload_ = Json::parse(R"([
        {"id": "main", "name": "Rivetholm+", "category": "industry",
         "presentation": {"type": "image", "image": "https://feed.test/a/main.png"},
         "theme": {"accent": "#112233", "textMode": "dark", "overlayStrength": 0.6}},
        {"id": "building", "season": "II",
         "presentation": {"type": "video", "video": "https://feed.test/a/v.mp4", "poster": "https://feed.test/a/p.png"}}])");
    auto asset = [](std::string_view name) { return fs::path("/assets") / std::string(name); };
    auto view_of = [&](std::string id, std::string name) {
        app::ServerProfile server;
        server.id = std::move(id);
        server.name = std::move(name);
        return world_from_server(server, asset);
    };
    std::vector<WorldView> views{view_of("main", "Rivetholm • tech"), view_of("building", "Stonemer"),
                                 view_of("sandbox", "Песочница • мир")};
    // The title is the uppercased part of the name before the bullet, and this holds for Cyrillic
    // too.
    EXPECT_EQ(views[2].title, "ПЕСОЧНИЦА");
    EXPECT_EQ(views[2].short_name, "ПЕ");
    EXPECT_EQ(views[0].theme.accent, "#48a9ff");
    // Built-in paths come from the asset lambda, so they all begin with /assets.
    EXPECT_EQ(views[0].presentation.image, "/assets/korva-hero.png");

    // The video world's files were never downloaded: it keeps its picture but takes its texts.
    RemoteWorldContent feed = content();
    // The feed is validated before it is changed, so worlds still holds the building video. The
    // fetch below serves a null presentation for building, so that video is never downloaded.
    RemoteWorlds worlds = feed.validate(payload_);
    payload_[1]["presentation"] = nullptr;
    feed.fetch();
    std::vector<WorldView> applied = feed.apply(views, worlds);
    ASSERT_EQ(applied.size(), 3u);
    EXPECT_EQ(applied[0].title, "Rivetholm+");
    EXPECT_EQ(applied[0].short_name, "RH");
    // The feed's category is uppercased when applied.
    EXPECT_EQ(applied[0].category, "INDUSTRY");
    // local_asset gives the same path that the fetch wrote the image to.
    EXPECT_EQ(applied[0].presentation.image,
              local_asset(feed.assets_dir(), "main", "image", "https://feed.test/a/main.png").string());
    // The feed gives no accent foreground, and the applied theme has #06111d in its place.
    EXPECT_EQ(applied[0].theme, (WorldTheme{"#112233", "#06111d", "dark", 0.6}));
    EXPECT_EQ(applied[1].season, "II");
    // The season applies, but the presentation stays built-in because its files are not local.
    EXPECT_EQ(applied[1].presentation, views[1].presentation);
    // sandbox is not in the feed, so its view comes back unchanged.
    EXPECT_EQ(applied[2], views[2]);

    // A deleted image file takes the world back to its built-in picture; texts still apply.
    fs::remove(applied[0].presentation.image);
    std::vector<WorldView> again = feed.apply(views, worlds);
    // apply checks that each file exists when it runs, so after the removal the built-in picture
    // returns while the texts stay.
    EXPECT_EQ(again[0].presentation, views[0].presentation);
    EXPECT_EQ(again[0].title, "Rivetholm+");
}

}  // namespace
}  // namespace korva::services
