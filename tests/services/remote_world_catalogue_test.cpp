// The signed catalogue accepted and remembered, the cached source that verifies it again, and
// the chain that falls back from the service to the cache and to the built-in worlds.

#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "catalogue_fixture.h"
#include "core/errors.h"
#include "services/catalogue_history.h"
#include "services/control_plane_client.h"
#include "support/error_text.h"

namespace korva::services::test {
namespace {

using core::Json;
using Worlds = std::vector<Json>;

TEST_F(CatalogueTest, AcceptedCatalogueIsRecordedAndGiven) {
    Json catalogue = catalogue_of(6);
    catalogue["notBefore"] = unix_seconds_now() - 60;
    catalogue["notAfter"] = unix_seconds_now() + 3600;
    // 4000 characters of two bytes each: the bound counts characters, not bytes.
    std::string name;
    for (int i = 0; i < 4000; ++i) name += "é";
    catalogue["worlds"].push_back(
        {{"id", "long_text-2"}, {"name", name}, {"rating", 4.5}, {"videoUrl", nullptr}, {"note", "http is a word"}});
    const Json envelope = sign(catalogue);
    serve(envelope);

    EXPECT_EQ(remote().list_worlds(), Worlds(catalogue["worlds"].begin(), catalogue["worlds"].end()));
    EXPECT_EQ(korva::test::read_text(state_), "{\n  \"sequence\": 6\n}");
    EXPECT_EQ(Json::parse(korva::test::read_text(cache_)), envelope);

    // The request names what it wants and carries no credentials of any kind.
    const auto requests = service_.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].headers.find("User-Agent")->second, "KORVA-Launcher/0.9.24");
    EXPECT_EQ(requests[0].headers.find("Accept")->second, "application/json");
    for (const char* secret : {"Authorization", "Cookie", "Proxy-Authorization", "x-api-key"})
        EXPECT_FALSE(requests[0].has_header(secret)) << secret;
}

TEST_F(CatalogueTest, SameCatalogueAgainIsAcceptedInAnyOrderAndSpacing) {
    accept(catalogue_of(5));
    const Json envelope = sign(catalogue_of(5));
    // The service reorders and re-spaces members; the canonical form is unchanged.
    const std::string text =
        "{ \"catalogue\" : { \"worlds\" : [ { \"imageUrl\" : \"https://cdn.korva.test/r.png\", \"name\" : "
        "\"Rivetholm\", \"id\" : \"rivetholm\" } ],\n \"sequence\" : 5 },\n \"signature\" : " +
        envelope["signature"].dump() + ", \"keyId\" : \"" + KEY_ID + "\", \"schema\" : 1 }";
    korva::test::write_text(cache_, sign(catalogue_of(5)).dump());
    serve_text(text);
    EXPECT_EQ(remote().list_worlds().at(0)["name"], "Rivetholm");
    EXPECT_EQ(Json::parse(korva::test::read_text(cache_)), Json::parse(text));  // the cache is rewritten
    EXPECT_EQ(read_catalogue_state(state_), 5);
}

TEST_F(CatalogueTest, CachedSourceVerifiesTheEnvelopeAgain) {
    accept(catalogue_of(5));
    const auto cached = [&](TrustedCatalogueKeys keys) {
        return CachedCatalogueRepository<Json>(cache_, cached_catalogue_validator(std::move(keys), state_))
            .list_worlds();
    };
    EXPECT_EQ(cached(keys_).at(0)["id"], "rivetholm");

    // A key that is no longer trusted, an edited cache, and a cache older than the state.
    EXPECT_TRUE(
        cached({{KEY_ID, core::hex_encode(core::ed25519_public_key(core::ed25519_generate_private_key()))}}).empty());
    korva::test::write_text(state_, R"({"sequence": 6})");
    EXPECT_TRUE(cached(keys_).empty());
    korva::test::write_text(state_, R"({"sequence": 5})");
    Json edited = Json::parse(korva::test::read_text(cache_));
    edited["catalogue"]["worlds"][0]["name"] = "Rivetholn";
    korva::test::write_text(cache_, edited.dump());
    EXPECT_TRUE(cached(keys_).empty());

    // An expired catalogue is not shown from the cache either.
    Json expired = catalogue_of(5);
    expired["notAfter"] = unix_seconds_now() - 1;
    korva::test::write_text(cache_, sign(expired).dump());
    EXPECT_TRUE(cached(keys_).empty());
}

// A source that answers or fails as the test says.
class ScriptedSource : public JsonCatalogueSource {
public:
    explicit ScriptedSource(std::function<Worlds()> answer) : answer_(std::move(answer)) {}
    Worlds list_worlds() override { return answer_(); }

private:
    std::function<Worlds()> answer_;
};

std::shared_ptr<JsonCatalogueSource> source(std::function<Worlds()> answer) {
    return std::make_shared<ScriptedSource>(std::move(answer));
}

std::shared_ptr<JsonCatalogueSource> worlds(std::vector<std::string> ids) {
    Worlds list;
    for (const std::string& id : ids) list.push_back({{"id", id}});
    return std::make_shared<BundledCatalogueRepository<Json>>(list);
}

template <class E, class... Args>
std::shared_ptr<JsonCatalogueSource> failing(Args... args) {
    return source([args...]() -> Worlds { throw E(args...); });
}

TEST_F(CatalogueTest, FallbackTakesTheFirstSourceWithWorlds) {
    accept(catalogue_of(5));
    // The service is down from now on.
    service_.stop();
    auto live = std::make_shared<RemoteWorldCatalogueRepository>(remote());
    auto cache = std::make_shared<CachedCatalogueRepository<Json>>(cache_, cached_catalogue_validator(keys_, state_));
    auto built_in = worlds({"built-in"});
    const auto first_id = [](FallbackWorldCatalogueRepository chain) {
        const Worlds listed = chain.list_worlds();
        return listed.empty() ? std::string("<none>") : listed.at(0)["id"].get<std::string>();
    };

    EXPECT_EQ(first_id({worlds({"remote"}), cache, built_in}), "remote");
    EXPECT_EQ(first_id({live, cache, built_in}), "rivetholm");
    korva::test::write_text(cache_, "{\"schema\": 1, \"catal");
    EXPECT_EQ(first_id({live, cache, built_in}), "built-in");
    std::filesystem::remove(cache_);
    EXPECT_EQ(first_id({failing<TimeoutError>("slow"), cache, built_in}), "built-in");
    EXPECT_EQ(
        first_id({failing<ValueError>("Invalid catalogue payload"), failing<FileSystemError>(EIO, "disk"), built_in}),
        "built-in");
    EXPECT_EQ(first_id({worlds({}), worlds({}), worlds({})}), "<none>");
    EXPECT_EQ(first_id({failing<UrlError>("gone"), worlds({}), failing<ValueError>("bad")}), "<none>");
    // A refusal of the control plane is internal by kind, yet still only an unavailable source.
    EXPECT_EQ(
        first_id({failing<RemotePublishingError>("Control plane rejected the request", "HTTP_ERROR"), cache, built_in}),
        "built-in");

    // A fault of the launcher itself is not hidden behind the built-in worlds.
    FallbackWorldCatalogueRepository broken(failing<RuntimeError>("Catalogue source is not implemented"), cache,
                                            built_in);
    EXPECT_EQ(korva::test::error_of<RuntimeError>([&] { broken.list_worlds(); }),
              "Catalogue source is not implemented");
}

TEST(RemoteWorldCatalogueTest, CatalogueUrlMustPassTheOriginPolicy) {
    EXPECT_EQ(CATALOGUE_URL, "https://api.korva.example/api/v1/catalogue");
    for (const char* url : {"http://api.korva.example/api/v1/catalogue", "https://api.korva.example:8443/c",
                            "https://user@api.korva.example/c"})
        EXPECT_THROW(RemoteWorldCatalogueRepository(url, {}, "state.json", "cache.json"), ValueError) << url;
}

}  // namespace
}  // namespace korva::services::test
