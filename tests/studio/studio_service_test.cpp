// Rights, projects, classification and the pack files of a creator project.

#include <gtest/gtest.h>

#include <fstream>

#include "core/errors.h"
#include "core/hasher.h"
#include "studio/capabilities.h"
#include "studio/project.h"
#include "studio/studio_fixture.h"
#include "support/error_text.h"

namespace korva::studio {
namespace {

using core::Json;
using test::error_of;
using test::value_error_of;

// The table pins every mode and authority pair. Creator mode gives the studio rights with or
// without authority. Reviewer and admin give them only with authority, and root gives none. Review
// needs reviewer or admin with authority; marking official and suspending need admin with
// authority. can_create_instance is held in every row, while can_publish and unknown names are
// held in none.
TEST(CapabilitiesTest, RightsFollowModeAndAuthority) {
    // studio stands for the seven creator rights checked together in the inner loop.
    struct Case {
        const char* mode;
        bool authority;
        bool studio, review, official;
    };
    const Case cases[] = {
        {"player", false, false, false, false},   {"player", true, false, false, false},
        {"creator", false, true, false, false},   {"creator", true, true, false, false},
        {"reviewer", false, false, false, false}, {"reviewer", true, true, true, false},
        {"admin", false, false, false, false},    {"admin", true, true, true, true},
        {"root", true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + (c.authority ? " with authority" : ""));
        const Capabilities capabilities(c.mode, c.authority);
        EXPECT_TRUE(capabilities.has("can_create_instance"));
        for (const char* right : {"can_use_studio", "can_edit_project", "can_export_client", "can_export_server",
                                  "can_validate_project", "can_build_release", "can_prepare_submission"})
            EXPECT_EQ(capabilities.has(right), c.studio) << right;
        EXPECT_EQ(capabilities.has("can_review_submission"), c.review);
        EXPECT_EQ(capabilities.has("can_mark_official"), c.official);
        EXPECT_EQ(capabilities.has("can_suspend_world"), c.official);
        EXPECT_FALSE(capabilities.has("can_publish"));
        EXPECT_FALSE(capabilities.has("can_do_anything"));
    }
    // require_creator has its own message pointing to Creator Mode. require on a right that is
    // absent or unknown gives the general role message.
    EXPECT_EQ(error_of<PermissionError>([] { Capabilities("player").require_creator(); }),
              "Включите Creator Mode в дополнительных настройках");
    EXPECT_EQ(error_of<PermissionError>([] { Capabilities("admin", true).require("can_publish"); }),
              "Операция недоступна для текущей роли");
    EXPECT_EQ(error_of<PermissionError>([] { Capabilities("creator").require("no_such_right"); }),
              "Операция недоступна для текущей роли");
}

using StudioProjectTest = test_fixture::StudioFixture;

TEST_F(StudioProjectTest, ANewProjectIsTheDefaultAndASaveMakesItADraft) {
    // A project never saved loads as defaults, with its name taken from the instance. Loading it
    // does not create the project file.
    const Json initial = studio_.load(id_);
    EXPECT_EQ(initial["name"], "Остров");
    EXPECT_EQ(initial["kind"], "modpack");
    EXPECT_EQ(initial["version"], "0.1.0");
    EXPECT_EQ(initial["channel"], "dev");
    EXPECT_EQ(initial["presentation"], (Json{{"icon", ""}, {"banner", ""}}));
    EXPECT_FALSE(std::filesystem::exists(home_ / PROJECT_FILE));

    // The saved status "published" is replaced by draft, and the save stamps updated_at.
    save_project([](Json& project) {
        project["kind"] = "world";
        project["status"] = "published";
        project["metadata"] = Json{{"summary", "Остров для двоих"}};
    });
    const Json saved = studio_.load(id_);
    EXPECT_EQ(saved["kind"], "world");
    EXPECT_EQ(saved["status"], "draft");
    EXPECT_EQ(saved["metadata"]["summary"], "Остров для двоих");
    EXPECT_FALSE(saved.value("updated_at", "").empty());

    // Once the role drops to player, load fails with the Creator Mode message but save fails with
    // the role message. The two go through different checks.
    studio_.set_capabilities(Capabilities("player"));
    EXPECT_EQ(error_of<PermissionError>([&] { studio_.load(id_); }),
              "Включите Creator Mode в дополнительных настройках");
    EXPECT_EQ(error_of<PermissionError>([&] { studio_.save(id_, saved); }), "Операция недоступна для текущей роли");
}

// Each malformed project is refused with its own message. Both a missing kind and an unknown kind
// give the unknown-type message.
TEST_F(StudioProjectTest, BadProjectsAreRefusedAndNothingIsWritten) {
    const std::pair<Json, const char*> cases[] = {
        {Json::array(), "Некорректные метаданные проекта"},
        {Json{{"kind", "world"}, {"version", 3}}, "Некорректное поле: version"},
        {Json{{"kind", "world"}, {"channel", "nightly"}}, "Неизвестный канал"},
        {Json{{"kind", "world"}, {"mod_sides", Json::array()}}, "Некорректный список файлов"},
        {Json{{"kind", "world"}, {"baseline", "x"}}, "Некорректный список файлов"},
        {Json{{"kind", "world"}, {"presentation", "icon.png"}}, "Некорректная презентация"},
        {Json{{"kind", "world"}, {"metadata", Json{{"max_players", 20}}}}, "Некорректные метаданные мира"},
        {Json{{"kind", "world"}, {"presentation", Json{{"banner", 1}}}}, "Некорректное поле презентации: banner"},
        {Json{{"name", "x"}}, "Неизвестный тип проекта"},
        {Json{{"kind", "album"}}, "Неизвестный тип проекта"},
        {Json{{"kind", "world"}, {"mod_sides", Json{{"a.jar", "left"}}}}, "Неизвестная классификация мода"},
    };
    for (const auto& [project, message] : cases) {
        SCOPED_TRACE(project.dump());
        // The structured binding project is captured through an init-capture so the lambda can use
        // it.
        EXPECT_EQ(value_error_of([&, &project = project] { studio_.save(id_, project); }), message);
    }
    // None of the refused saves created the project file.
    EXPECT_FALSE(std::filesystem::exists(home_ / PROJECT_FILE));

    // A project file damaged or grown outside the launcher is refused when loaded.
    write(std::string(PROJECT_FILE), "{\"kind\": ");
    // Truncated JSON is reported as malformed metadata.
    EXPECT_EQ(value_error_of([&] { studio_.load(id_); }), "Некорректные метаданные проекта");
    // This file is valid JSON, but its payload alone is MAX_PROJECT_BYTES long, so only its size
    // can refuse it.
    write(std::string(PROJECT_FILE), "{\"d\": \"" + std::string(MAX_PROJECT_BYTES, 'x') + "\"}");
    EXPECT_EQ(value_error_of([&] { studio_.load(id_); }), "Слишком большие метаданные проекта");
}

// auto_classify keeps the hand choice for set.jar even though its descriptor says client. It maps
// environment client to client and * to both, and includes the disabled sleeping.jar from its
// server descriptor. It leaves out forge.jar, which has no Fabric descriptor.
TEST_F(StudioProjectTest, ModsAreClassifiedByHandAndFromTheirDescriptors) {
    add_fabric_mod("hud.jar", "hud", "\"environment\": \"client\"");
    add_fabric_mod("world.jar", "worldgen", "\"environment\": \"*\"");
    add_mod("forge.jar", {{"META-INF/mods.toml", "[[mods]]\nmodId=\"old\"\n"}});
    add_mod("sleeping.jar", {{"fabric.mod.json", test_fixture::fabric_mod("zz", "\"environment\": \"server\"")}},
            false);
    add_fabric_mod("set.jar", "preset", "\"environment\": \"client\"");
    studio_.classify(id_, {"set.jar"}, "server");

    const Json sides = studio_.auto_classify(id_);
    EXPECT_EQ(sides,
              (Json{{"set.jar", "server"}, {"hud.jar", "client"}, {"world.jar", "both"}, {"sleeping.jar", "server"}}));
    // The automatic result is written into the project, not only returned.
    EXPECT_EQ(studio_.load(id_)["mod_sides"], sides);

    // A list naming a missing jar fails as a whole, and an unknown side fails too. In both cases
    // hud.jar keeps its earlier side.
    EXPECT_EQ(value_error_of([&] {
                  studio_.classify(id_, {"hud.jar", "ghost.jar"}, "both");
              }),
              "Мод не найден: ghost.jar");
    EXPECT_EQ(value_error_of([&] { studio_.classify(id_, {"hud.jar"}, "sideways"); }), "Неизвестная классификация");
    EXPECT_EQ(studio_.load(id_)["mod_sides"]["hud.jar"], "client");
    // optional-client is accepted, even for the Forge jar that auto_classify skipped.
    studio_.classify(id_, {"hud.jar", "forge.jar"}, "optional-client");
    EXPECT_EQ(studio_.load(id_)["mod_sides"]["forge.jar"], "optional-client");
}

TEST_F(StudioProjectTest, InventoryChangesStatisticsAndSummaryCountThePackFiles) {
    add_fabric_mod("hud.jar", "hud");
    add_fabric_mod("core.jar", "core");
    add_mod("old.jar", {{"fabric.mod.json", test_fixture::fabric_mod("old")}}, false);
    write("config/hud.toml", "scale = 2");
    write("defaultconfigs/a.toml", "a");
    write("datapacks/bonus.zip", "dp");
    write("shaderpacks/sky.zip", "shader");
    write("saves/world/level.dat", "not a pack file");
    studio_.classify(id_, {"hud.jar"}, "client");

    // The six files are the two enabled mods plus the config, defaultconfigs, datapacks and
    // shaderpacks files. saves/ and the disabled old.jar are left out; old.jar is absent from
    // diff.added below even though the baseline lists only mods/.
    const Inventory inventory = studio_.inventory(id_);
    EXPECT_EQ(inventory.size(), 6u);
    EXPECT_EQ(inventory.at("config/hud.toml"), core::sha256_hex("scale = 2"));

    save_project([&](Json& project) {
        // The config hash is wrong, so that file counts as changed. gone.toml is absent on disk,
        // so it counts as removed. The mods are copied with their real hashes, so they count as
        // unchanged.
        project["baseline"] = Json{{"config/hud.toml", "0000"}, {"config/gone.toml", "1111"}};
        for (const auto& [path, hash] : inventory)
            if (path.starts_with("mods/")) project["baseline"][path] = hash;
    });
    const ProjectChanges changes = studio_.changes(id_);
    EXPECT_EQ(changes.added,
              (std::vector<std::string>{"datapacks/bonus.zip", "defaultconfigs/a.toml", "shaderpacks/sky.zip"}));
    EXPECT_EQ(changes.removed, std::vector<std::string>{"config/gone.toml"});
    EXPECT_EQ(changes.changed, std::vector<std::string>{"config/hud.toml"});

    const ProjectStatistics statistics = studio_.statistics(id_);
    EXPECT_EQ(statistics.files, 6);
    // Three mods are counted, one more than the inventory holds, so this count includes the
    // disabled jar.
    EXPECT_EQ(statistics.mods, 3);
    EXPECT_EQ(statistics.sides.at("client"), 1);
    EXPECT_EQ(statistics.sides.at("unknown"), 1);
    EXPECT_EQ(statistics.sides.at("server"), 0);

    std::int64_t bytes = 0;
    for (const auto& [path, hash] : inventory) bytes += std::filesystem::file_size(home_ / path);
    EXPECT_EQ(statistics.bytes, bytes);
    // ExportSummary is compared positionally. The flag changes the per-side counts, while the byte
    // total stays the inventory sum in both cases.
    EXPECT_EQ(studio_.export_summary(id_, true), (ExportSummary{true, 1, 1, 1, 2, 1, 1, bytes}));
    EXPECT_EQ(studio_.export_summary(id_, false), (ExportSummary{false, 2, 0, 0, 2, 1, 0, bytes}));
}

}  // namespace
}  // namespace korva::studio
