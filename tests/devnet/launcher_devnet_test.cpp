// The launcher window as a development build runs it: its real services (the account client on
// the OS credential store, the modpack updater, the game launcher with a real JVM, the server
// ping) reach the in-process stand-in through the development network file, under the
// offscreen platform. Sign in with a demo account, play the archive-form world, and find the
// pack, the server entry and both logs in the world's game directory.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <regex>

#include "app/catalog.h"
#include "app/config.h"
#include "app/development_network.h"
#include "app/java_discovery.h"
#include "devnet/devnet.h"
#include "devnet/launcher_catalog.h"
#include "devnet/pack_service.h"
#include "devnet_fixture.h"
#include "play/services.h"
#include "support/temp_dir.h"
#include "ui/core/launcher.h"
#include "ui/core/login_dialog.h"
#include "ui/qt_app.h"
#include "ui/scripted_prompter.h"

namespace korva::devnet {
namespace {

namespace fs = std::filesystem;
using korva::test::GAME_TIMEOUT_MS;
using korva::test::SIGN_IN_TIMEOUT_MS;
using korva::test::spin_until;
using korva::ui::Launcher;

class LauncherOnDevnet : public ::testing::Test {
protected:
    void SetUp() override {
        korva::test::qt_app();
        ::setenv("KORVA_PRIVATE_UI", "0", 1);
        std::optional<fs::path> java = app::find_java(17);
        ASSERT_TRUE(java) << "OpenJDK 17 is installed by scripts/setup";

        devnet_ = std::make_unique<Devnet>(
            korva::test::devnet_options(dir_ / "devnet", korva::test::LAUNCHER_WINDOW_SUITE_OCTET));
        ::setenv(std::string(app::DEVNET_FILE_VARIABLE).c_str(), devnet_->network_file().c_str(), 1);
        ASSERT_TRUE(app::use_development_network());

        // Only Java 17 is here: the archive-form world's catalog entry names it instead of the
        // 21 its game version would ask for.
        set_world_java(app::app_data_dir() / "projects.json", {ARCHIVE_FORM_WORLD}, 17);
        app::atomic_write(app::config_file(), core::Json{{"java_path", java->string()}, {"memory", 1024}});

        play::LauncherServices services = play::default_services();
        window_ = std::make_unique<Launcher>(std::move(services), prompter_);
        window_->initialize();
    }

    void TearDown() override {
        window_.reset();
        ::unsetenv(std::string(app::DEVNET_FILE_VARIABLE).c_str());
    }

    const app::ServerProfile& world(const std::string& id) {
        for (const app::Project& project : window_->projects())
            for (const app::ServerProfile& server : project.servers)
                if (server.id == id) return server;
        throw std::runtime_error("no world " + id);
    }

    QString status_text() { return window_->ui.catalog_status->text(); }

    korva::test::TempDir dir_;
    // The development network file makes the stand-in the transport default.
    korva::test::DefaultTransportReset transport_;
    std::unique_ptr<Devnet> devnet_;
    korva::test::ScriptedPrompter prompter_;
    std::unique_ptr<Launcher> window_;
};

TEST_F(LauncherOnDevnet, SignInAndPlayTheArchiveFormWorld) {
    const DemoAccount& player = devnet_->accounts().at(0);
    prompter_.on_dialog = [&](QDialog& dialog) {
        auto* login = dynamic_cast<ui::LoginDialog*>(&dialog);
        if (!login) return false;
        login->identifier_field()->setText(QString::fromStdString(player.email));
        login->password_field()->setText(QString::fromStdString(player.password));
        return true;
    };
    window_->login_account();
    ASSERT_TRUE(spin_until([&] { return window_->account_profile().has_value(); }, SIGN_IN_TIMEOUT_MS))
        << (prompter_.messages.empty() ? "" : prompter_.messages.front().text.toStdString());
    EXPECT_EQ(window_->account_profile()->minecraft_nick, player.nick);

    const app::ServerProfile& building = world("building");
    window_->select_server(&building);
    ASSERT_EQ(window_->current_server(), &building);
    ASSERT_TRUE(spin_until([&] { return window_->ui.catalog_play->isEnabled(); }, SIGN_IN_TIMEOUT_MS));
    // The world's game server answered the window's status ping through its pinned name.
    ASSERT_TRUE(spin_until([&] { return window_->server_states().count("building") > 0; }, SIGN_IN_TIMEOUT_MS));
    EXPECT_TRUE(window_->server_states().at("building").reachable);
    EXPECT_GT(window_->server_states().at("building").maximum, 0);

    window_->play();
    ASSERT_TRUE(spin_until([&] { return status_text() == "Готов к запуску"; }, GAME_TIMEOUT_MS))
        << status_text().toStdString() << "\n"
        << (prompter_.messages.empty() ? "" : prompter_.messages.front().text.toStdString());
    ASSERT_TRUE(spin_until([&] { return !window_->launch_busy(); }));
    EXPECT_TRUE(prompter_.messages.empty()) << prompter_.messages.front().text.toStdString();

    // The pack's files, from the archive the stand-in serves now.
    const fs::path game = window_->storage_root() / "instances" / "korvamc" / "building";
    for (const auto& [member, content] : PackService::archive_members(devnet_->release())) {
        if (member[0] == '.') continue;  // the archive's own lists
        EXPECT_EQ(korva::test::read_text(game / member), content) << member;
    }
    const std::string servers = korva::test::read_text(game / "servers.dat");
    EXPECT_NE(servers.find("STONEMER • Fabric • KORVA"), std::string::npos);
    EXPECT_NE(servers.find(building.address), std::string::npos);

    const std::string updater_log = korva::test::read_text(game / ".korva-launcher/logs/launcher-updater.log");
    EXPECT_NE(updater_log.find("STONEMER • Fabric profile: Minecraft 1.21.1, fabric 0.19.3\n"), std::string::npos)
        << updater_log;
    for (const char* line : {"Используется установленная Java 17", "Запуск Minecraft 1.21.1, fabric 0.19.3…",
                             "Minecraft завершён с кодом 0"})
        EXPECT_NE(updater_log.find(line), std::string::npos) << line << "\n" << updater_log;

    const std::string game_log = korva::test::read_text(game / ".korva-launcher/logs/minecraft-launch.log");
    for (const std::string& line :
         {"Setting user: " + player.nick, std::string("Loader: fabric, version fabric-loader-0.19.3-1.21.1"),
          std::string("Game ticket: received"), "Connecting to " + building.address})
        EXPECT_NE(game_log.find(line), std::string::npos) << line << "\n" << game_log;
    // A ticket is 64 hexadecimal digits; neither log holds one.
    const std::regex ticket("[0-9a-f]{64}");
    EXPECT_FALSE(std::regex_search(game_log, ticket)) << game_log;
    EXPECT_FALSE(std::regex_search(updater_log, ticket)) << updater_log;
}

}  // namespace
}  // namespace korva::devnet
