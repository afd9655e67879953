// The pack archives that ship with the launcher: each one the catalog names is in the asset
// folder, describes its world's game version and loader, installs without any network, and is
// built to the same bytes every time.

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/catalog.h"
#include "app/resources.h"
#include "delivery/curseforge_importer.h"
#include "delivery/delivery_fixture.h"
#include "support/temp_dir.h"

namespace korva::delivery {
namespace {

namespace fs = std::filesystem;

std::vector<app::ServerProfile> packed_worlds() {
    std::vector<app::ServerProfile> worlds;
    for (const app::Project& project : app::DEFAULT_PROJECTS)
        for (const app::ServerProfile& server : project.servers)
            if (!server.local_pack_path.empty()) worlds.push_back(server);
    return worlds;
}

// Every CurseForge host pinned to a loopback address where nothing listens: any request the
// install tried would fail here instead of leaving the machine.
ImporterOptions offline() {
    ImporterOptions options;
    for (std::string_view host : CURSEFORGE_HOSTS) options.transport.pins[std::string(host)] = "127.0.0.254";
    options.transport.pins[std::string(CURSEFORGE_API_HOST)] = "127.0.0.254";
    options.sleep = [](std::chrono::milliseconds) {};
    return options;
}

TEST(BuiltinPacks, EachDescribesItsWorldAndInstallsWithoutNetwork) {
    const std::vector<app::ServerProfile> worlds = packed_worlds();
    ASSERT_EQ(worlds.size(), 3u);
    for (const app::ServerProfile& world : worlds) {
        SCOPED_TRACE(world.id);
        const fs::path archive = app::resource(world.local_pack_path);
        const auto [info, manifest] = inspect_pack(archive);
        EXPECT_EQ(info.minecraft_version, world.minecraft_version);
        EXPECT_EQ(info.loader, world.loader);
        EXPECT_EQ(info.loader_version, world.loader_version);
        EXPECT_EQ(info.recommended_memory_mb, world.recommended_memory_mb);
        EXPECT_EQ(info.mod_count, 0);

        test::TempDir dir;
        const fs::path game = dir / world.instance_id;
        std::vector<std::string> log;
        CurseForgeImporter importer(
            game, world.pack_id, [&](const std::string& line) { log.push_back(line); }, {}, offline());
        importer.repair_installed();
        const core::Json state = importer.install(archive);
        EXPECT_TRUE(importer.verify());
        EXPECT_TRUE(importer.is_installed(archive));
        EXPECT_EQ(state["id"], world.pack_id);
        EXPECT_FALSE(state["files"].empty());
        for (const core::Json& record : state["files"]) {
            EXPECT_EQ(record["source"]["type"], "override");
            EXPECT_TRUE(fs::is_regular_file(game / record["path"].get<std::string>()));
        }
        EXPECT_TRUE(importer.quarantine_extra_mods().empty());
        EXPECT_EQ(log.back(), "Сборка " + info.name + " установлена");
    }
}

TEST(BuiltinPacks, AreBuiltToTheSameBytes) {
    test::TempDir dir;
    const std::string command = std::string("TZ=Pacific/Auckland '") + KORVA_PACKGEN + "' '" + KORVA_PACK_SOURCES +
                                "' '" + dir.path().string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    for (const app::ServerProfile& world : packed_worlds()) {
        SCOPED_TRACE(world.local_pack_path);
        EXPECT_EQ(test::read_text(dir / world.local_pack_path), test::read_text(app::resource(world.local_pack_path)));
    }
}

}  // namespace
}  // namespace korva::delivery
