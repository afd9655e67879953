#include "app/catalog.h"

#include <gtest/gtest.h>

#include "core/errors.h"
#include "core/json.h"
#include "support/small_stack.h"
#include "support/temp_dir.h"

namespace korva::app {
namespace {

namespace fs = std::filesystem;
using core::Json;
using test::TempDir;

std::vector<std::string> ids_of(const Project& project) {
    std::vector<std::string> ids;
    for (const ServerProfile& s : project.servers) ids.push_back(s.id);
    return ids;
}

TEST(Catalog, MissingFileIsWrittenFromTheBuiltInCatalog) {
    TempDir dir;
    ProjectCatalog catalog(dir / "data/projects.json");
    EXPECT_EQ(catalog.load(), DEFAULT_PROJECTS);
    Json written = core::parse_json(test::read_text(dir / "data/projects.json"));
    EXPECT_EQ(written["format"], 2);
    EXPECT_EQ(written["projects"][0]["servers"].size(), 5u);
    EXPECT_EQ(written["projects"][0]["servers"][0].size(), 25u);  // every field, in field order
    EXPECT_EQ(written["projects"][0]["servers"][0].begin().key(), "id");
    EXPECT_EQ(written["projects"][0]["servers"][0].back(), 0);  // java_major last
}

TEST(Catalog, AddsMissingBuiltInWorldsAndRefreshesOfficialFieldsOnly) {
    TempDir dir;
    fs::path file = dir / "projects.json";
    test::write_text(file, R"({"format": 2, "projects": [{"id": "korvamc", "name": "My KorvaMC", "servers": [
        {"id": "building", "name": "EDITED", "address": "elsewhere:1", "java_path": "/opt/java", "java_major": 17,
         "max_memory_mb": 9000}]}]})");
    std::vector<Project> projects = ProjectCatalog(file).load();
    ASSERT_EQ(projects.size(), 1u);
    EXPECT_EQ(projects[0].name, "My KorvaMC");
    EXPECT_EQ(ids_of(projects[0]), (std::vector<std::string>{"building", "main", "mossglen", "duskmoore", "tech"}));
    const ServerProfile& building = projects[0].servers[0];
    EXPECT_EQ(building.name, "STONEMER • Fabric");
    EXPECT_EQ(building.address, DEFAULT_PROJECTS[0].servers[1].address);
    EXPECT_EQ(building.java_path, "/opt/java");
    EXPECT_EQ(building.java_major, 17);
    EXPECT_EQ(building.max_memory_mb, 9000);

    // Saved, and a second load changes nothing more.
    Json saved = core::parse_json(test::read_text(file));
    EXPECT_EQ(saved["projects"][0]["servers"].size(), 5u);
    EXPECT_EQ(saved["projects"][0]["servers"][0]["java_major"], 17);
    auto before = fs::last_write_time(file);
    EXPECT_EQ(ProjectCatalog(file).load(), projects);
    EXPECT_EQ(fs::last_write_time(file), before);
}

TEST(Catalog, OtherProjectsAreLeftAloneAndNotSaved) {
    TempDir dir;
    fs::path file = dir / "projects.json";
    const std::string text = R"({"projects": [{"id": "custom", "name": "Custom", "servers": [
        {"id": "main", "name": "Mine", "address": "h", "pack_id": "other", "loader": "FABRIC"}]}]})";
    test::write_text(file, text);
    std::vector<Project> projects = ProjectCatalog(file).load();
    ASSERT_EQ(projects.size(), 1u);
    EXPECT_EQ(projects[0].id, "custom");
    EXPECT_EQ(ids_of(projects[0]), std::vector<std::string>{"main"});
    EXPECT_EQ(projects[0].servers[0].loader, "fabric");
    EXPECT_EQ(required_world_memory_mb(projects[0].servers[0]), 0);
    EXPECT_EQ(required_world_memory_mb(DEFAULT_PROJECTS[0].servers[0]), 4096);
    EXPECT_EQ(test::read_text(file), text);
}

TEST(Catalog, ReadsOlderForms) {
    TempDir dir;
    fs::path file = dir / "projects.json";
    test::write_text(file, R"({"projects": [
        {"id": "solo", "name": "Solo", "server": "solo.example:25565",
         "management": {"type": "pterodactyl", "server_jar": "paper.jar", "min_memory_mb": "1024"}},
        {"id": "multi", "name": "Multi", "servers": [{"name": "unnamed"}, {}]},
        {"id": "empty", "name": "Empty", "servers": []}]})");
    std::vector<Project> projects = ProjectCatalog(file).load();
    ASSERT_EQ(projects.size(), 2u);
    const ServerProfile& solo = projects[0].servers.at(0);
    EXPECT_EQ(solo.id, "solo");
    EXPECT_EQ(solo.address, "solo.example:25565");
    EXPECT_EQ(solo.management_type, "pterodactyl");
    EXPECT_EQ(solo.server_jar, "paper.jar");
    EXPECT_EQ(solo.min_memory_mb, 1024);
    EXPECT_EQ(ids_of(projects[1]), (std::vector<std::string>{"server-1", "server-2"}));
    EXPECT_EQ(projects[1].servers[1].name, "server-2");
}

TEST(Catalog, DamagedFileGivesTheBuiltInCatalogAndStaysOnDisk) {
    const std::string damaged[] = {
        R"({"projects": [{"id": "korvamc", "name": "K", "servers": [{"id": "x", "min_memory_mb": "lots"}]}]})",
        R"({"projects": [{"name": "no id"}]})",
        R"({"projects": ["not an object"]})",
        R"([1, 2, 3])",
        "{broken",
        // Nested far deeper than any catalog: refused as it is read, even on a small stack.
        R"({"projects": [{"id": "custom", "name": "C", "servers": [], "extra": )" + test::deep_json(200'000) + "}]}",
    };
    for (const std::string& text : damaged) {
        TempDir dir;
        fs::path file = dir / "projects.json";
        test::write_text(file, text);
        test::run_on_small_stack(
            [&] { EXPECT_EQ(ProjectCatalog(file).load(), DEFAULT_PROJECTS) << text.substr(0, 80); });
        EXPECT_EQ(test::read_text(file), text);
    }
}

TEST(Catalog, WorldsWhoseIdsCannotBeDirectoriesAreRefusedButKept) {
    TempDir dir;
    fs::path file = dir / "projects.json";
    test::write_text(file, R"({"projects": [{"id": "custom", "name": "C", "servers": [
        {"id": "fine", "name": "F"}, {"id": "../../x", "name": "Escape"}, {"id": "ok", "instance_id": "../up"}]},
        {"id": "../evil", "name": "E", "servers": [{"id": "w"}, {"id": "pinned", "instance_id": "safe"}]}]})");
    std::vector<Project> projects = ProjectCatalog(file).load();
    ASSERT_EQ(projects.size(), 2u);
    EXPECT_EQ(ids_of(projects[0]), std::vector<std::string>{"fine"});
    EXPECT_EQ(ids_of(projects[1]), std::vector<std::string>{"pinned"});
    EXPECT_NE(test::read_text(file).find("../../x"), std::string::npos);

    ServerProfile escape;
    escape.id = "../../x";
    EXPECT_THROW(instance_dir_for(dir.path(), {}, escape), ValueError);
}

TEST(GameDirectory, FollowsInstanceIdThenProjectThenDefault) {
    TempDir root;
    const ServerProfile& main = DEFAULT_PROJECTS[0].servers[0];
    const ServerProfile& building = DEFAULT_PROJECTS[0].servers[1];
    EXPECT_EQ(instance_dir_for(root.path(), DEFAULT_PROJECTS, main), root / "instances/rivetholm");
    EXPECT_EQ(instance_dir_for(root.path(), DEFAULT_PROJECTS, building), root / "instances/korvamc/building");
    ServerProfile stray = building;
    stray.name = "changed";
    EXPECT_EQ(instance_dir_for(root.path(), DEFAULT_PROJECTS, stray), root / "instances/default/building");
}

TEST(GameDirectory, SelectedWorldLookupMovesAnOlderInstallation) {
    TempDir root;
    const ServerProfile& main = DEFAULT_PROJECTS[0].servers[0];
    test::write_text(root / "instances/korvamc/main/options.txt", "keep");
    EXPECT_EQ(instance_dir_for(root.path(), DEFAULT_PROJECTS, main), root / "instances/rivetholm");
    EXPECT_TRUE(fs::exists(root / "instances/korvamc/main"));  // the plain lookup moves nothing

    fs::path dir = instance_dir(root.path(), DEFAULT_PROJECTS, main);
    EXPECT_EQ(dir, root / "instances/rivetholm");
    EXPECT_EQ(test::read_text(dir / "options.txt"), "keep");
    EXPECT_FALSE(fs::exists(root / "instances/korvamc/main"));

    // When both exist, the newer directory wins and the older one is left alone.
    test::write_text(root / "instances/korvamc/main/options.txt", "older");
    EXPECT_EQ(instance_dir(root.path(), DEFAULT_PROJECTS, main), dir);
    EXPECT_EQ(test::read_text(dir / "options.txt"), "keep");
}

}  // namespace
}  // namespace korva::app
