// Optional mod groups: defaults, the implicit group of an unlisted optional file, switching a
// group off (its files set aside) and on again, and the rules for switching.

#include <gtest/gtest.h>

#include "core/errors.h"
#include "delivery/delivery_fixture.h"

namespace korva::delivery {
namespace {

namespace fs = std::filesystem;
using core::Json;
using test::error_of;
using testing_support::DeliveryTest;

// One required file and six optional ones. Extra.jar belongs to no group, so it gets an implicit
// group.
class OptionalMods : public DeliveryTest {
protected:
    void publish(const Json& groups) {
        server.publish("1.0",
                       {{"mods/core.jar", "core"},
                        {"mods/iris.jar", "iris", "optional"},
                        {"shaderpacks/bsl.zip", "bsl", "optional"},
                        {"mods/Extra.jar", "extra", "optional", true, "Extra"},
                        {"mods/a.jar", "a", "optional"},
                        {"mods/b.jar", "b", "optional"},
                        {"mods/c.jar", "c", "optional"}},
                       {{"optionalMods", groups}});
    }
};

// Shaders is on by default, a conflicts with b, and c depends on a and on an id that is not in
// this pack.
const Json GROUPS = Json::parse(R"([
    {"id": "Shaders", "defaultEnabled": true, "files": ["mods/iris.jar", "shaderpacks/bsl.zip"]},
    {"id": "a", "conflicts": ["b"], "files": ["mods/a.jar"]},
    {"id": "b", "files": ["mods/b.jar"]},
    {"id": "c", "dependencies": ["a", "not-in-this-pack"], "files": ["mods/c.jar"]}
])");

// Ids are lowercased, and the implicit group comes last. The shaders downloadSize of 7 is the
// lengths of "iris" and "bsl". Switching shaders off moves its files to optional-cache and drops
// them from managed_files. Switching it back on is expected to cost exactly two requests to the
// file host.
TEST_F(OptionalMods, DeselectedGroupsAreSetAsideAndComeBackWhenSelected) {
    publish(GROUPS);
    update();
    EXPECT_TRUE(fs::exists(game / "mods/iris.jar"));
    EXPECT_TRUE(fs::exists(game / "shaderpacks/bsl.zip"));
    EXPECT_FALSE(fs::exists(game / "mods/Extra.jar"));  // its own group, off by default
    ModpackUpdater updater = this->updater();
    EXPECT_EQ(
        updater.optional_selections(),
        (std::map<std::string, bool>{{"a", false}, {"b", false}, {"c", false}, {"extra", false}, {"shaders", true}}));
    const Json catalog = updater.optional_catalog();
    ASSERT_EQ(catalog.size(), 5u);
    EXPECT_EQ(catalog[0]["downloadSize"], 4 + 3);
    EXPECT_EQ(catalog[4]["id"], "extra");
    EXPECT_EQ(pack_json()["optional_mods"],
              Json::array({"iris.jar", "bsl.zip", "extra.jar", "a.jar", "b.jar", "c.jar"}));
    EXPECT_TRUE(updater.audit_managed_files().extras.empty());

    updater.set_optional_enabled("shaders", false);
    // Shows that the id given here is trimmed and matched regardless of case.
    updater.set_optional_enabled(" EXTRA ", true);
    update();
    EXPECT_FALSE(fs::exists(game / "mods/iris.jar"));
    EXPECT_EQ(test::read_text(game / ".korva-launcher/optional-cache/iris.jar"), "iris");
    EXPECT_EQ(test::read_text(game / ".korva-launcher/optional-cache/bsl.zip"), "bsl");
    EXPECT_EQ(test::read_text(game / "mods/Extra.jar"), "extra");
    EXPECT_FALSE(pack_json()["managed_files"].contains("mods/iris.jar"));

    updater.set_optional_enabled("Shaders", true);
    const std::size_t before = server.file_host().request_count();
    update();
    EXPECT_EQ(test::read_text(game / "mods/iris.jar"), "iris");
    EXPECT_EQ(server.file_host().request_count(), before + 2);
}

TEST_F(OptionalMods, SwitchingFollowsConflictsAndDependencies) {
    publish(GROUPS);
    update();
    ModpackUpdater updater = this->updater();
    EXPECT_EQ(error_of<ValueError>([&] { updater.set_optional_enabled("nope", true); }),
              "Неизвестный optional mod: nope");
    // Only a is named; the dependency not in this pack is not demanded.
    EXPECT_EQ(error_of<ValueError>([&] { updater.set_optional_enabled("c", true); }), "Сначала включите: a");
    updater.set_optional_enabled("b", true);
    EXPECT_EQ(error_of<ValueError>([&] { updater.set_optional_enabled("a", true); }), "Несовместимо с: b");
    updater.set_optional_enabled("b", false);
    updater.set_optional_enabled("a", true);
    updater.set_optional_enabled("c", true);
    updater.set_optional_enabled("a", false);  // switching off is never refused
    EXPECT_EQ(updater.optional_selections().at("c"), true);
    EXPECT_EQ(updater.optional_selections().at("a"), false);
}

// Stored keys are matched regardless of case, so SHADERS=false turns shaders off at install. Gone
// is not in the release, so it is dropped after the update.
TEST_F(OptionalMods, SelectionsOfGroupsTheReleaseLacksAreDropped) {
    test::write_text(game / ".korva-launcher/optional-mods.json", R"({"Gone": true, "SHADERS": false})");
    publish(GROUPS);
    update();
    EXPECT_FALSE(fs::exists(game / "mods/iris.jar"));
    const auto selections = updater().optional_selections();
    EXPECT_FALSE(selections.contains("gone"));
    EXPECT_EQ(selections.at("shaders"), false);
}

}  // namespace
}  // namespace korva::delivery
