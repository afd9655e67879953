// The stand-in started as a development build would use it: its network file becomes the
// transport default, and the launcher's own clients, given no options of their own, reach every
// service by the network's names: sign-in, build access and tickets; both pack forms with a new
// release; the game installed with the main world's loader and started with the ticket; the feed;
// the game servers' status.

#include "devnet/devnet.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <mutex>

#include "app/catalog.h"
#include "app/development_network.h"
#include "app/java_discovery.h"
#include "delivery/modpack_updater.h"
#include "devnet/pack_service.h"
#include "devnet_fixture.h"
#include "launch/minecraft_launcher.h"
#include "launch/ping.h"
#include "services/account_client.h"
#include "services/remote_world_content.h"
#include "support/error_text.h"
#include "support/temp_dir.h"

namespace korva::devnet {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class DevnetTest : public ::testing::Test {
protected:
    void SetUp() override {
        options_ = korva::test::devnet_options(dir_ / "devnet", korva::test::DEVNET_SUITE_OCTET);
        options_.log = [this](const std::string& line) {
            std::lock_guard lock(mutex_);
            requests_.push_back(line);
        };
        devnet_ = std::make_unique<Devnet>(options_);
        transport_.emplace(*devnet_);
    }

    // Answered requests whose line contains `part`, since the last call.
    std::size_t take_requests(const std::string& part) {
        std::lock_guard lock(mutex_);
        std::size_t count = std::count_if(requests_.begin(), requests_.end(), [&](const std::string& line) {
            return line.find(part) != std::string::npos;
        });
        requests_.clear();
        return count;
    }

    int argc_ = 1;
    char name_[8] = "tests";
    char* argv_[1] = {name_};
    QCoreApplication app_{argc_, argv_};
    korva::test::TempDir dir_;
    std::mutex mutex_;
    std::vector<std::string> requests_;
    DevnetOptions options_;
    std::unique_ptr<Devnet> devnet_;
    std::optional<korva::test::DefaultTransportReset> transport_;
};

TEST_F(DevnetTest, EveryServiceAnswersTheLaunchersOwnClients) {
    const DemoAccount& player = devnet_->accounts().at(0);
    ASSERT_FALSE(player.is_admin);

    // Accounts: a wrong password is refused with the service's text; the right one signs in.
    services::KorvaAccountClient accounts;
    EXPECT_EQ(korva::test::error_of([&] { accounts.login(player.email, "wrong"); }), "Неверный логин или пароль.");
    services::KorvaProfile profile = accounts.login(player.email, player.password);
    EXPECT_EQ(profile.minecraft_nick, player.nick);
    ASSERT_TRUE(profile.skin_png);
    EXPECT_EQ(profile.skin_png->substr(1, 3), "PNG");
    EXPECT_EQ(accounts.restore(), profile);

    core::Json access = accounts.build_access();
    EXPECT_EQ(access["main"]["allowed"], true);
    EXPECT_EQ(access["mossglen"]["mode"], "CLOSED");
    EXPECT_EQ(access["mossglen"]["allowed"], false);
    EXPECT_EQ(access["duskmoore"]["mode"], "MAINTENANCE");
    EXPECT_EQ(access["duskmoore"]["allowed"], false);

    const std::string ticket = accounts.game_ticket();
    EXPECT_EQ(devnet_->redeem_ticket(ticket), player.nick);
    EXPECT_EQ(devnet_->redeem_ticket(ticket), std::nullopt);

    // The file form: the first release with its default-on optional group, then the next release
    // downloads only the three files that changed and keeps the player's preserved file.
    const fs::path main_dir = dir_ / "instances" / "main";
    std::vector<std::string> updater_log;
    auto log = [&](const std::string& line) { updater_log.push_back(line); };
    take_requests("");
    // The release asks what the catalog's world names, as the world launch requires.
    const app::ServerProfile& main_world = built_in_world("main");
    std::optional<delivery::PackRelease> release =
        delivery::ModpackUpdater(main_dir, log).update_if_needed(devnet_->manifest_url("main"));
    ASSERT_TRUE(release);
    EXPECT_EQ(release->minecraft, main_world.minecraft_version);
    EXPECT_EQ(release->loader, "neoforge");
    EXPECT_EQ(release->loader_version, main_world.loader_version);
    for (const char* path : {"mods/korva-core.jar", "mods/korva-world.jar", "mods/korva-minimap.jar",
                             "config/korva-keybinds.txt", "korva-rc-version.txt"})
        EXPECT_EQ(korva::test::read_text(main_dir / path), PackService::file_content(path, 1)) << path;
    EXPECT_FALSE(fs::exists(main_dir / "shaderpacks/korva-soft-light.zip"));
    EXPECT_EQ(take_requests("GET https://cdn.korva.example/"), 8u);  // seven required, one optional

    korva::test::write_text(main_dir / "config/korva-keybinds.txt", "the player's own keys\n");
    EXPECT_EQ(devnet_->publish_release(), 2);
    delivery::ModpackUpdater(main_dir, log).update_if_needed(devnet_->manifest_url("main"));
    EXPECT_EQ(take_requests("GET https://cdn.korva.example/"), 3u);
    for (const char* path : {"mods/korva-core.jar", "mods/korva-world.jar", "config/korva-world.toml"})
        EXPECT_EQ(korva::test::read_text(main_dir / path), PackService::file_content(path, 2)) << path;
    EXPECT_EQ(korva::test::read_text(main_dir / "config/korva-keybinds.txt"), "the player's own keys\n");

    // The archive form, at release 2: its delete list has removed nothing the player had, and the
    // archive's files are in place.
    const fs::path building_dir = dir_ / "instances" / "building";
    ASSERT_TRUE(delivery::ModpackUpdater(building_dir, log).update_if_needed(devnet_->manifest_url("building")));
    for (const auto& [member, content] : PackService::archive_members(2)) {
        if (member[0] == '.') continue;  // the archive's own lists
        EXPECT_EQ(korva::test::read_text(building_dir / member), content) << member;
    }
    EXPECT_EQ(take_requests("GET https://releases.korva.example/packs/building/"), 1u);

    // The game of the main world's release: installed from the stand-in's download hosts with
    // NeoForge from its installer (the installer's processor run by Java), then started through
    // the loader with the ticket; with no display it logs and ends with 0. Java 17 stands in for
    // the 21 the game version asks, as the development run sets for these worlds.
    std::optional<fs::path> java = app::find_java(17);
    ASSERT_TRUE(java) << "OpenJDK 17 is installed by scripts/setup";
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    launch::LaunchRequest request;
    request.version = release->minecraft;
    request.username = profile.minecraft_nick;
    request.memory_mb = 512;
    request.min_memory_mb = 256;
    request.loader = release->loader;
    request.loader_version = release->loader_version;
    request.java_path = java->string();
    request.java_required_major = 17;
    request.server = devnet_->game_servers().at(0).address;
    request.game_ticket = accounts.game_ticket();
    std::vector<std::string> launch_log;
    take_requests("");
    launch::GameProcess game = launch::MinecraftLauncher(main_dir, [&](std::string_view line) {
                                   launch_log.emplace_back(line);
                               }).launch(request);
    ASSERT_EQ(game.wait_for(120s), 0);
    const std::string neoforge = "neoforge-" + main_world.loader_version;
    EXPECT_NE(std::find(launch_log.begin(), launch_log.end(), "Установка NeoForge " + main_world.loader_version + "…"),
              launch_log.end());
    EXPECT_EQ(take_requests("200 GET https://maven.neoforged.net/releases/net/neoforged/neoforge/" +
                            main_world.loader_version + "/" + neoforge + "-installer.jar"),
              2u);  // the installer and its digest
    EXPECT_TRUE(fs::is_regular_file(main_dir / "versions" / neoforge / (neoforge + ".json")));
    EXPECT_TRUE(fs::is_regular_file(main_dir / "libraries/net/neoforged/neoforge" / main_world.loader_version /
                                    (neoforge + "-client.jar")));  // the processor's output
    const std::string game_log = korva::test::read_text(game.log_path());
    EXPECT_NE(game_log.find("Loading the devnet NeoForge loader"), std::string::npos) << game_log;
    EXPECT_NE(game_log.find("Loader: neoforge, version " + neoforge), std::string::npos) << game_log;
    EXPECT_NE(game_log.find("Setting user: " + player.nick), std::string::npos) << game_log;
    EXPECT_NE(game_log.find("Game ticket: received"), std::string::npos) << game_log;
    EXPECT_NE(game_log.find("Connecting to " + request.server), std::string::npos) << game_log;
    EXPECT_EQ(game_log.find(request.game_ticket), std::string::npos);

    // The feed: every built-in world with its painted picture and live counts.
    std::set<std::string> ids;
    for (const std::string& id : app::official_world_ids()) ids.insert(id);
    services::RemoteWorldContent feed(devnet_->feed_url(), dir_ / "cache" / "official-worlds.json", ids);
    services::RemoteWorlds worlds = feed.fetch();
    ASSERT_EQ(worlds.size(), ids.size());
    EXPECT_EQ(worlds.at("duskmoore")["status"], "maintenance");
    EXPECT_GT(worlds.at("main")["maxPlayers"], 0);

    // The game servers, reached by their names through the pins.
    for (const GameServer& server : devnet_->game_servers()) {
        launch::PlayerCount count = launch::player_count(launch::ping(server.address));
        EXPECT_GT(count.max, 0) << server.world_id;
        EXPECT_LE(count.online, count.max) << server.world_id;
    }
}

TEST_F(DevnetTest, ARestartKeepsItsCaAndAccountsWithTheirSecretsPrivate) {
    const fs::path& data = options_.data_dir;
    const std::string ca = korva::test::read_text(data / "ca" / "ca.pem");
    const std::string password = devnet_->accounts().at(0).password;
    for (const fs::path& secret : {data / "ca" / "ca-key.pem", data / "accounts.json"})
        EXPECT_EQ(fs::status(secret).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write)
            << secret;
    EXPECT_EQ(fs::status(data).permissions() & fs::perms::all, fs::perms::owner_all);

    devnet_.reset();
    devnet_ = std::make_unique<Devnet>(options_);
    EXPECT_EQ(korva::test::read_text(data / "ca" / "ca.pem"), ca);
    EXPECT_EQ(devnet_->accounts().at(0).password, password);
    // The restarted hosts' new certificates chain to the kept CA, which the network file names.
    EXPECT_EQ(app::read_development_network(devnet_->network_file()).extra_ca_file, data / "ca" / "ca.pem");
    EXPECT_EQ(services::KorvaAccountClient().build_access()["main"]["mode"], "OPEN");
}

}  // namespace
}  // namespace korva::devnet
