// The development run's Java choice for the stand-in's worlds, written into the launcher's
// catalog: the launcher reads it back, and nothing else of the player's catalog changes.

#include "devnet/launcher_catalog.h"

#include <gtest/gtest.h>

#include "app/catalog.h"
#include "core/json.h"
#include "support/temp_dir.h"

namespace korva::devnet {
namespace {

namespace fs = std::filesystem;
using core::Json;

std::int64_t java_of(const std::vector<app::Project>& projects, const std::string& project, const std::string& id) {
    for (const app::Project& p : projects)
        for (const app::ServerProfile& server : p.servers)
            if (p.id == project && server.id == id) return server.java_major;
    ADD_FAILURE() << "no world " << project << "/" << id;
    return -1;
}

TEST(LauncherCatalog, SetsTheWorldsJavaAndKeepsTheRestOfThePlayersCatalog) {
    test::TempDir dir;
    const fs::path file = dir / "projects.json";

    // No catalog yet: the launcher's built-in one, with the two worlds on Java 17.
    EXPECT_TRUE(set_world_java(file, {"main", "building"}, 17));
    std::vector<app::Project> projects = app::ProjectCatalog(file).load();
    EXPECT_EQ(java_of(projects, "korvamc", "main"), 17);
    EXPECT_EQ(java_of(projects, "korvamc", "building"), 17);
    EXPECT_EQ(java_of(projects, "korvamc", "tech"), 0);
    EXPECT_FALSE(set_world_java(file, {"main", "building"}, 17));  // already so: not rewritten

    // A player's catalog: their own project (with a world also called "main") and their memory
    // choice stay; the built-in world missing from the file is added by the launcher first.
    Json document = core::parse_json(test::read_text(file));
    document["projects"][0]["servers"][0]["java_major"] = 0;
    document["projects"][0]["servers"][0]["max_memory_mb"] = 7000;
    document["projects"][0]["servers"].erase(1);  // "building"
    document["projects"].push_back(
        Json{{"id", "mine"}, {"name", "Mine"}, {"servers", Json::array({Json{{"id", "main"}, {"name", "Mine"}}})}});
    test::write_text(file, core::to_file_text(document));
    EXPECT_TRUE(set_world_java(file, {"main", "building"}, 17));
    projects = app::ProjectCatalog(file).load();
    EXPECT_EQ(java_of(projects, "korvamc", "main"), 17);
    EXPECT_EQ(java_of(projects, "korvamc", "building"), 17);
    EXPECT_EQ(java_of(projects, "mine", "main"), 0);
    EXPECT_EQ(projects.at(0).servers.at(0).max_memory_mb, 7000);
}

TEST(LauncherCatalog, AnUnreadableCatalogIsRefusedAndLeftAsItIs) {
    test::TempDir dir;
    const fs::path file = dir / "projects.json";
    for (const std::string& text : {std::string("{\"projects\": [ broken"), std::string("[1, 2]")}) {
        test::write_text(file, text);
        try {
            set_world_java(file, {"main"}, 17);
            ADD_FAILURE() << text << ": accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << e.what();
        }
        EXPECT_EQ(test::read_text(file), text);
    }
}

}  // namespace
}  // namespace korva::devnet
