// The world catalogue sources: the base that has no source, the built-in list, and the cache
// file that gives its validated worlds in order or, when anything about it is wrong, none.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/errors.h"
#include "services/world_catalogue.h"
#include "support/error_text.h"
#include "support/small_stack.h"
#include "support/temp_dir.h"

namespace korva::services {
namespace {

namespace fs = std::filesystem;
using core::Json;

// Tests the three catalogue sources against a minimal World whose defaulted equality lets whole
// lists be compared. The base repository throws when asked for worlds. The bundled one keeps its
// own copy of the list it was built with. The cached one reads a file and passes it through
// worlds_of, which acts as the validator. A cache file that is missing, a directory, malformed,
// not UTF-8, refused by worlds_of, too deep or too large gives an empty list rather than an error.
struct World {
    std::string id;
    std::string title;

    bool operator==(const World&) const = default;
};

// Worlds from {"worlds": {"<id>": {"title": ...}}}, in the mapping's order; anything else throws.
std::vector<World> worlds_of(const Json& payload) {
    std::vector<World> worlds;
    // The cache test expects file order, zeta before alpha, so this relies on items() keeping the
    // mapping's key order rather than sorting it.
    for (const auto& [id, entry] : payload.at("worlds").items()) worlds.push_back({id, entry.at("title")});
    return worlds;
}

TEST(WorldCatalogueTest, BaseHasNoSource) {
    WorldCatalogueRepository<World> base;
    EXPECT_EQ(test::error_of<RuntimeError>([&] { base.list_worlds(); }), "Catalogue source is not implemented");
}

TEST(WorldCatalogueTest, BundledWorldsAreCopies) {
    std::vector<World> worlds{{"b", "Beta"}, {"a", "Alpha"}};
    BundledCatalogueRepository<World> bundled(worlds);
    // Clearing the caller's vector after construction shows that the repository holds its own
    // copy.
    worlds.clear();
    std::vector<World> listed = bundled.list_worlds();
    EXPECT_EQ(listed, (std::vector<World>{{"b", "Beta"}, {"a", "Alpha"}}));
    listed.clear();
    // Clearing the returned list and then listing again through a base reference shows that each
    // call hands out a fresh copy through the virtual interface.
    WorldCatalogueRepository<World>& source = bundled;
    EXPECT_EQ(source.list_worlds().size(), 2u);
}

TEST(WorldCatalogueTest, CacheGivesValidatedWorldsInOrder) {
    test::TempDir dir;
    test::write_text(dir / "cache.json", R"({"worlds": {"zeta": {"title": "Зета"}, "alpha": {"title": "A"}}})");
    CachedCatalogueRepository<World> cached(dir / "cache.json", worlds_of);
    EXPECT_EQ(cached.list_worlds(), (std::vector<World>{{"zeta", "Зета"}, {"alpha", "A"}}));
}

TEST(WorldCatalogueTest, AnythingWrongWithTheCacheGivesNoWorlds) {
    test::TempDir dir;
    // The title alone is MAX_CATALOGUE_CACHE_BYTES characters, so the JSON around it pushes the
    // file past the limit.
    const std::string huge = R"({"worlds": {"a": {"title": ")" + std::string(MAX_CATALOGUE_CACHE_BYTES, 'x') + "\"}}}";
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"malformed", "{\"worlds\": {"},
        {"empty", ""},
        {"not utf-8", "{\"worlds\": {\"a\": {\"title\": \"\xff\"}}}"},
        {"refused by the validator", R"({"worlds": [1, 2]})"},
        {"too deep", test::deep_json(100000)},
        {"huge", huge},
    };
    for (const Case& c : cases) {
        test::write_text(dir / c.name, c.bytes);
        CachedCatalogueRepository<World> cached(dir / c.name, worlds_of);
        // The small stack turns the 100000-level document into a crash if it is parsed without a
        // depth bound, so an empty result proves the bound holds.
        test::run_on_small_stack([&] { EXPECT_TRUE(cached.list_worlds().empty()) << c.name; });
    }
    fs::create_directory(dir / "folder");
    for (const char* name : {"missing.json", "folder"})
        EXPECT_TRUE(CachedCatalogueRepository<World>(dir / name, worlds_of).list_worlds().empty()) << name;
}

}  // namespace
}  // namespace korva::services
