// The Modrinth client against a loopback Modrinth: the exact requests it sends, how it reads the
// answers, what it refuses before asking, how it waits out a 429, and how a project resolves
// into an install plan with its required dependencies.

#include <gtest/gtest.h>

#include <stdexcept>

#include "instances/modrinth_provider.h"
#include "instances/modrinth_resolve.h"
#include "modrinth_server.h"
#include "support/error_text.h"

namespace korva::instances {
namespace {

using core::Json;
using std::chrono::seconds;
using test::dependency;
using test::error_of;

// Each test gets its own loopback Modrinth and a provider connected to it, with no instance or
// installer involved.
class Provider : public ::testing::Test {
protected:
    // The ids of a plan with their "required_by" lists.
    std::vector<std::pair<std::string, Json>> plan_of(const std::string& project) {
        std::vector<std::pair<std::string, Json>> plan;
        for (const Json& v : provider.resolve(project, "1.21.1", "fabric"))
            plan.emplace_back(v["id"].get<std::string>(), v["required_by"]);
        return plan;
    }
    Json version(const std::string& project, const std::string& id, const std::vector<Json>& dependencies = {}) {
        // Every version's file is named "<project>.jar".
        return server.version(project, id, project + ".jar", test::mod_jar(project), dependencies);
    }

    test::TlsBench bench;
    test::ModrinthServer server{bench};
    ModrinthProvider provider = server.provider();
};

TEST_F(Provider, SearchSendsTheQueryLimitAndFacetsWithItsHeaders) {
    const struct {
        int limit;
        const char* loader;
        const char* target;
    } cases[] = {
        {20, "fabric",
         "/v2/"
         "search?query=sodium+extra%21&limit=20&facets=%5B%5B%22project_type%3Amod%22%5D%2C+%5B%22versions%3A1.21.1%"
         "22%5D%2C+%5B%22categories%3Afabric%22%5D%5D"},
        {0, "vanilla",
         "/v2/search?query=sodium+extra%21&limit=1&facets=%5B%5B%22project_type%3Amod%22%5D%2C+%5B%22versions%3A1.21.1%"
         "22%5D%5D"},
        {500, "neoforge",
         "/v2/search?query=sodium+extra%21&limit=100&facets=%5B%5B%22project_type%3Amod%22%5D%2C+%5B%22versions%3A1.21."
         "1%22%5D%2C+%5B%22categories%3Aneoforge%22%5D%5D"},
    };
    for (const auto& c : cases) provider.search("sodium extra!", "1.21.1", c.loader, c.limit);
    const std::vector<std::string> targets = server.api_targets();
    ASSERT_EQ(targets.size(), std::size(cases));
    for (std::size_t i = 0; i < targets.size(); ++i) EXPECT_EQ(targets[i], cases[i].target);
    // Every API request carries the launcher's user agent and asks for JSON.
    for (const test::LoggedRequest& request : server.api().requests()) {
        EXPECT_EQ(request.headers.find("User-Agent")->second, "KORVA-Launcher/0.10 (launcher@korva.example)");
        EXPECT_EQ(request.headers.find("Accept")->second, "application/json");
    }
}

TEST_F(Provider, SearchHitsBecomeResultsAndAHitWithoutTitleFailsTheSearch) {
    server.set_search_answer({{"hits",
                               {{{"project_id", "AANobbMI"},
                                 {"slug", "sodium"},
                                 {"project_type", "mod"},
                                 {"title", "Sodium"},
                                 {"description", "Fast"},
                                 {"icon_url", "https://cdn.modrinth.com/data/AANobbMI/icon.png"},
                                 {"downloads", 123456}},
                                {{"project_id", "P7dR8mSH"}, {"title", "Fabric API"}, {"icon_url", nullptr}}}},
                              {"offset", 0},
                              {"limit", 20},
                              {"total_hits", 2}});
    // A missing description becomes "", and a missing or null icon_url becomes "". Missing
    // downloads become 0.
    EXPECT_EQ(provider.search("s", "1.21.1", "fabric"),
              (std::vector<ModSearchResult>{
                  {"AANobbMI", "Sodium", "Fast", "https://cdn.modrinth.com/data/AANobbMI/icon.png", 123456},
                  {"P7dR8mSH", "Fabric API", "", "", 0}}));

    // A single hit without a title fails the whole search as Modrinth being unavailable, rather
    // than being skipped.
    server.set_search_answer({{"hits", {{{"project_id", "AANobbMI"}}}}});
    EXPECT_TRUE(error_of<ProviderError>([&] {
                    provider.search("s", "1.21.1", "fabric");
                }).starts_with("Modrinth недоступен: "));
}

TEST_F(Provider, VersionsAskForTheGameVersionAndLoaderAndIdsArePlain) {
    server.publish("AANobbMI", {version("AANobbMI", "v2"), version("AANobbMI", "v1")});
    const std::vector<Json> found = provider.versions("AANobbMI", "1.21.1", "fabric");
    ASSERT_EQ(found.size(), 2u);
    // Versions keep the server's order, newest first.
    EXPECT_EQ(found[0]["id"], "v2");
    EXPECT_EQ(provider.version("v1")["project_id"], "AANobbMI");
    // Game versions and loaders are sent as URL-encoded JSON arrays.
    EXPECT_EQ(server.api_targets(),
              (std::vector<std::string>{
                  "/v2/project/AANobbMI/version?game_versions=%5B%221.21.1%22%5D&loaders=%5B%22fabric%22%5D",
                  "/v2/version/v1"}));

    // Empty ids, dot segments, slashes (plain or percent-encoded), spaces, "?" and non-ASCII
    // letters are all refused by versions, version and resolve alike.
    for (const char* id : {"", "..", "a/b", "../search", "a b", "a%2fb", "a?b", "ид", "a..b"}) {
        EXPECT_EQ(error_of<ProviderError>([&] { provider.versions(id, "1.21.1", "fabric"); }),
                  "Некорректный идентификатор Modrinth")
            << id;
        EXPECT_EQ(error_of<ProviderError>([&] { provider.version(id); }), "Некорректный идентификатор Modrinth");
        EXPECT_EQ(error_of<ProviderError>([&] { provider.resolve(id, "1.21.1", "fabric"); }),
                  "Некорректный идентификатор Modrinth");
    }
    // Only the two requests above reached the server, so every refusal happened before sending.
    EXPECT_EQ(server.api_targets().size(), 2u);
}

TEST_F(Provider, A429IsWaitedOutWithinBoundsAndOtherFailuresAreReportedAtOnce) {
    server.publish("AANobbMI", {version("AANobbMI", "v1")});
    // Two 429 answers with Retry-After: 7, then the version.
    server.throttle("/v2/version/v1", 2, "7");
    EXPECT_EQ(provider.version("v1")["id"], "v1");
    // Each wait uses the Retry-After value and is recorded, not slept.
    EXPECT_EQ(server.waits(), (std::vector<std::chrono::milliseconds>{seconds(7), seconds(7)}));

    // A long wait is capped, a missing one is short, and the third 429 is the answer.
    server.throttle("/v2/version/v1", 3, "3600");
    EXPECT_EQ(error_of<ProviderError>([&] { provider.version("v1"); }),
              "Modrinth недоступен: HTTP Error 429: Too Many Requests");
    // With no Retry-After the wait is 1 s.
    server.throttle("/v2/version/v1", 1, "");
    provider.version("v1");
    EXPECT_EQ(server.waits(),
              (std::vector<std::chrono::milliseconds>{seconds(7), seconds(7), seconds(30), seconds(30), seconds(1)}));

    const std::size_t before = server.api_targets().size();
    EXPECT_EQ(error_of<ProviderError>([&] { provider.version("missing"); }),
              "Modrinth недоступен: HTTP Error 404: Not Found");
    // The server's 404 branch returns before logging a target, so only the raw request log shows
    // that the request was made.
    EXPECT_EQ(server.api_targets().size(), before);  // the 404 is not a logged answer, and not retried
    EXPECT_EQ(server.api().requests().back().path, "/v2/version/missing");
    // Still five waits: a 404 is reported at once, with no wait and no retry.
    EXPECT_EQ(server.waits().size(), 5u);
}

TEST_F(Provider, ResolutionListsDependenciesFirstEachOnce) {
    using Plan = std::vector<std::pair<std::string, Json>>;
    // A chain: app needs lib, lib needs core (named by an exact version only); optional,
    // embedded and incompatible dependencies are not followed.
    Json core_v = version("core", "core-3");
    server.publish("core", {version("core", "core-4"), core_v});
    server.publish("lib", {version("lib", "lib-2", {dependency("", "required", "core-3")})});
    server.publish("extra", {version("extra", "extra-1")});
    server.publish("app", {version("app", "app-1",
                                   {dependency("lib"), dependency("extra", "optional"), dependency("extra", "embedded"),
                                    dependency("extra", "incompatible")})});
    // extra does not appear: optional, embedded and incompatible dependencies are skipped.
    EXPECT_EQ(plan_of("app"), (Plan{{"core-3", {"lib"}}, {"lib-2", {"app"}}, {"app-1", Json::array()}}));

    // A diamond: the shared library once, before both, required by both.
    server.publish("left", {version("left", "left-1", {dependency("base")})});
    server.publish("right", {version("right", "right-1", {dependency("base")})});
    server.publish("base", {version("base", "base-1")});
    server.publish("top", {version("top", "top-1", {dependency("left"), dependency("right")})});
    EXPECT_EQ(
        plan_of("top"),
        (Plan{{"base-1", {"left", "right"}}, {"left-1", {"top"}}, {"right-1", {"top"}}, {"top-1", Json::array()}}));

    // A cycle: each once, no endless walk.
    server.publish("ping", {version("ping", "ping-1", {dependency("pong")})});
    server.publish("pong", {version("pong", "pong-1", {dependency("ping")})});
    // ping is asked for, so pong comes first. Only pong records a requirer, because the edge from
    // pong back to ping is not added.
    EXPECT_EQ(plan_of("ping"), (Plan{{"pong-1", {"ping"}}, {"ping-1", Json::array()}}));
}

TEST_F(Provider, ResolutionRefusals) {
    Json bare = version("bare", "bare-1");
    // Without loaders, compatibility cannot be checked, and the version is answered by id only.
    bare.erase("loaders");
    server.publish_version(bare);
    server.publish("needs-bare", {version("needs-bare", "nb-1", {dependency("bare", "required", "bare-1")})});
    server.publish("forge-only", {server.version("forge-only", "fo-1", "fo.jar", "x", {}, "forge")});
    server.publish("old-game", {server.version("old-game", "og-1", "og.jar", "x", {}, "fabric", "1.20.1")});
    server.publish("needs-forge", {version("needs-forge", "nf-1", {dependency("forge-only")})});
    server.publish("needs-nothing-there", {version("needs-nothing-there", "nn-1", {dependency("ghost")})});
    // A project asked for directly is still reported with the dependency wording. "ghost" was
    // never published, so its version list comes back empty.
    const std::pair<const char*, const char*> cases[] = {
        {"needs-bare", "Не удалось проверить совместимость зависимости bare"},
        {"forge-only", "Несовместимая зависимость forge-only: требуется 1.21.1/fabric"},
        {"old-game", "Несовместимая зависимость old-game: требуется 1.21.1/fabric"},
        {"needs-forge", "Несовместимая зависимость forge-only: требуется 1.21.1/fabric"},
        {"ghost", "Нет совместимой версии мода ghost для 1.21.1/fabric"},
        {"needs-nothing-there", "Нет совместимой версии мода ghost для 1.21.1/fabric"},
    };
    for (const auto& [project, message] : cases)
        EXPECT_EQ(error_of<ProviderError>([&, &project = project] { provider.resolve(project, "1.21.1", "fabric"); }),
                  message)
            << project;
}

// A server that makes up its answers as it goes: an endless chain of new dependencies ends at the
// plan's bound with a refusal, while a dependency named over and over is asked for once.
TEST(Resolution, AnswersAreBoundedAndEachAskedForOnce) {
    // Builds the smallest version object the resolver reads: id, project, loaders, game versions
    // and dependencies.
    const auto version_of = [](const std::string& project, Json dependencies) {
        return Json{{"id", project + "-1"},
                    {"project_id", project},
                    {"loaders", Json::array({"fabric"})},
                    {"game_versions", Json::array({"1.21.1"})},
                    {"dependencies", std::move(dependencies)}};
    };
    int requests = 0;
    const VersionSource endless{
        [&](const std::string& project) {
            ++requests;
            // Each project requires a new one with "x" appended: chain, chainx, chainxx and so on
            // without end.
            return std::vector<Json>{version_of(project, Json::array({dependency(project + "x")}))};
        },
        [&](const std::string&) -> Json { throw std::logic_error("not asked"); }};
    EXPECT_EQ(error_of<ProviderError>([&] { resolve_plan("chain", "1.21.1", "fabric", endless); }),
              "Слишком много зависимостей у мода chain");
    // The walk stops after exactly MODRINTH_MAX_PLAN_REQUESTS lookups.
    EXPECT_EQ(requests, MODRINTH_MAX_PLAN_REQUESTS);

    requests = 0;
    const VersionSource repeating{[&](const std::string& project) {
                                      ++requests;
                                      Json dependencies = Json::array();
                                      if (project == "app")
                                          for (int i = 0; i < 10 * MODRINTH_MAX_PLAN_REQUESTS; ++i)
                                              dependencies.push_back(dependency("lib"));
                                      return std::vector<Json>{version_of(project, dependencies)};
                                  },
                                  endless.version};
    const std::vector<Json> plan = resolve_plan("app", "1.21.1", "fabric", repeating);
    ASSERT_EQ(plan.size(), 2u);
    EXPECT_EQ(plan[0]["id"], "lib-1");
    // One lookup for app and one for lib.
    EXPECT_EQ(requests, 2);
}

}  // namespace
}  // namespace korva::instances
