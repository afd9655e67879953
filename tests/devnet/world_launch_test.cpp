// A press on play for RIVETHOLM against the stand-in, through the launcher's own world launch
// with its real services: the catalog world as a development run leaves it (Java 17 chosen), the
// manifest accepted as matching the world, NeoForge installed from its installer, and the game
// started through the loader with the ticket.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QCoreApplication>

#include "app/catalog.h"
#include "devnet/devnet.h"
#include "devnet/launcher_catalog.h"
#include "devnet_fixture.h"
#include "play/services.h"
#include "play/world_launch.h"
#include "services/account_client.h"
#include "support/temp_dir.h"

namespace korva::devnet {
namespace {

namespace fs = std::filesystem;

// Only servers of the korvamc project are considered. A missing id throws. The result refers into
// the vector passed in, so a caller given a temporary must copy it within the same expression, as
// the assignment to job.world does.
const app::ServerProfile& catalog_world(const std::vector<app::Project>& projects, const std::string& id) {
    for (const app::Project& project : projects)
        for (const app::ServerProfile& server : project.servers)
            if (project.id == "korvamc" && server.id == id) return server;
    throw std::runtime_error("no world " + id);
}

TEST(DevnetWorldLaunch, PlayOnRivetholmInstallsItsNeoForgeAndStartsTheGame) {
    // QCoreApplication keeps references to argc and argv for its lifetime, so both live in this
    // scope with a writable program name.
    int argc = 1;
    char name[8] = "tests";
    char* argv[1] = {name};
    QCoreApplication app(argc, argv);
    korva::test::TempDir dir;
    Devnet devnet(korva::test::devnet_options(dir / "devnet", korva::test::WORLD_LAUNCH_SUITE_OCTET));
    korva::test::DefaultTransportReset transport(devnet);

    const fs::path catalog = dir / "launcher" / "projects.json";
    fs::create_directories(catalog.parent_path());
    // Both catalog worlds get Java 17, written into the file that ProjectCatalog then loads.
    set_world_java(catalog, {FILE_FORM_WORLD, ARCHIVE_FORM_WORLD}, 17);

    auto client = std::make_shared<services::KorvaAccountClient>();
    const DemoAccount& player = devnet.accounts().at(0);
    play::WorldLaunchJob job;
    job.world = catalog_world(app::ProjectCatalog(catalog).load(), FILE_FORM_WORLD);
    job.profile = client->login(player.email, player.password);
    job.game_dir = dir / "instances" / job.world.instance_id;
    job.memory_mb = 4096;

    play::LauncherServices services;
    services.account = play::account_service(client);
    services.updater = play::modpack_updater_factory();
    services.importer = play::default_pack_importer_factory();
    services.starter = play::minecraft_starter_factory();
    std::vector<std::string> statuses;
    std::optional<int> exit_code;
    std::string game_log;
    play::LaunchEvents events;
    // Status lines are collected for failure messages. Progress is ignored. The start records the
    // game's log path, and the exit records its code.
    events.status = [&](const std::string& line) { statuses.push_back(line); };
    events.progress = [](std::int64_t, std::int64_t) {};
    events.progress_event = [](const delivery::DownloadProgress&) {};
    events.started = [&](const launch::GameProcess& game) { game_log = game.log_path().string(); };
    events.exited = [&](int code) { exit_code = code; };

    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);  // the game logs and ends without a window
    std::string failure;
    // The exception text is caught so the assertion below can print every collected status
    // alongside it.
    try {
        play::run_world_launch(job, services, events);
    } catch (const std::exception& e) {
        failure = e.what();
    }
    std::string said;
    for (const std::string& line : statuses) said += line + "\n";
    ASSERT_EQ(failure, "") << said;
    EXPECT_EQ(exit_code, 0) << said;
    // The status names the NeoForge version the world asks for and ends with the ellipsis
    // character.
    EXPECT_NE(said.find("Установка NeoForge " + job.world.loader_version + "…"), std::string::npos) << said;
    const std::string log = korva::test::read_text(game_log);
    // The game's own log must show the loader and version, the demo player's nick and the received
    // ticket.
    EXPECT_NE(log.find("Loader: neoforge, version neoforge-" + job.world.loader_version), std::string::npos) << log;
    EXPECT_NE(log.find("Setting user: " + player.nick), std::string::npos) << log;
    EXPECT_NE(log.find("Game ticket: received"), std::string::npos) << log;
}

}  // namespace
}  // namespace korva::devnet
