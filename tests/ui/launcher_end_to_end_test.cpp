// The real window under the offscreen platform against real peers: the account service and a
// modpack host on the TLS bench, Mojang's hosts mirrored with the fake game, the OS credential
// store under a private D-Bus session and a real JVM. Sign in, play, stop, and a failing game;
// and a game of the player's own library started from its page.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>

#include <algorithm>

#include "app/config.h"
#include "app/java_discovery.h"
#include "instances/instance_store.h"
#include "support/game_mirror.h"
#include "support/pack_server.h"
#include "support/temp_dir.h"
#include "support/tls_bench.h"
#include "ui/core/launcher.h"
#include "ui/pages/instance_page.h"
#include "ui/qt_app.h"
#include "ui/scripted_prompter.h"

namespace korva::ui {
namespace {

namespace fs = std::filesystem;
using core::Json;
using korva::test::spin_until;

// Each test drives the real Launcher over a TempDir, a TlsBench hosting the account API, a
// PackServer and a GameMirror, with a ScriptedPrompter answering sign-in and recording message
// boxes. SetUp finds a Java 17 runtime, publishes the game version and a pack with one mod and one
// config file, installs the account routes and writes launcher.json; open() then sets
// KORVA_PRIVATE_UI, assembles LauncherServices around one project holding one server profile, and
// initializes the window. Tests sign in, start play, wait on the status line or launch_busy(), and
// then read the report the fake game leaves in its working folder. The game is steered through
// JAVA_TOOL_OPTIONS.
const std::string TOKEN = std::string(32, 'b') + std::string(32, '4');
const std::string TICKET = std::string(64, 'e');
constexpr int GAME_TIMEOUT_MS = 120000;

// Sends the Json as the body with a JSON content type; the status stays whatever the handler set
// before.
void answer(httplib::Response& res, const Json& body) {
    res.set_content(body.dump(), "application/json");
}

class EndToEnd : public ::testing::Test {
protected:
    // A failing ASSERT here ends the test before any window is built.
    void SetUp() override {
        korva::test::qt_app();
        std::optional<fs::path> java = app::find_java(17);
        ASSERT_TRUE(java) << "OpenJDK 17 is installed by scripts/setup";
        mirror.publish_version();
        pack.publish("1.0", {{"mods/alpha.jar", "alpha mod bytes"}, {"config/alpha.toml", "x = 1"}},
                     Json{{"minecraft", "1.20.1"}, {"loader", "vanilla"}});
        serve_account();
        // The config points the launcher at the Java found above and gives it 1024 MB.
        app::atomic_write(dir / "data" / "launcher.json", Json{{"java_path", java->string()}, {"memory", 1024}});
    }

    // The window in the plain look, or in the private look with its library.
    void open(bool private_ui) {
        ::setenv("KORVA_PRIVATE_UI", private_ui ? "1" : "0", 1);
        play::LauncherServices services;
        services.config_file = dir / "data" / "launcher.json";
        services.app_data_dir = dir / "data";
        app::ServerProfile alpha;
        alpha.id = "alpha";
        alpha.name = "ALPHA";
        alpha.address = "127.0.0.1:25599";
        alpha.manifest_url = pack.manifest_url();
        alpha.minecraft_version = "1.20.1";
        alpha.loader = "vanilla";
        // One project "net" with the single profile "alpha"; the game folder below is built from
        // these two ids.
        services.projects = {app::Project{"net", "Net", {alpha}}};
        services.account = play::account_service(
            std::make_shared<services::KorvaAccountClient>("https://accounts.test/", 5.0, nullptr, bench.transport()));
        services.updater = play::modpack_updater_factory(bench.transport());
        services.importer = play::default_pack_importer_factory();
        services.starter = play::minecraft_starter_factory(bench.transport());
        services.pinger = play::server_pinger();  // loopback: nobody listens there
        services.instances = play::configured_instance_store(services.config_file, services.app_data_dir);
        window = std::make_unique<Launcher>(std::move(services), prompter);
        window->initialize();
        // Where the pack is installed and where the fake game writes its report.
        game = window->storage_root() / "instances" / "net" / "alpha";
    }

    void serve_account() {
        auto& server = accounts.server();
        // Accepts only this exact login and password; anything else gets 401 with an error text.
        server.Post("/api/launcher/auth/login", [](const httplib::Request& req, httplib::Response& res) {
            Json body = Json::parse(req.body);
            if (body["identifier"] != "Steve_01" || body["password"] != "correct horse") {
                res.status = 401;
                return answer(res, {{"error", "Неверный логин или пароль."}});
            }
            answer(res, {{"token", TOKEN}, {"user", {{"minecraftNick", "Steve_01"}, {"email", "steve@korva.test"}}}});
        });
        server.Get("/api/launcher/profile", [](const httplib::Request& req, httplib::Response& res) {
            // Only the bearer token handed out at login is accepted.
            if (req.get_header_value("Authorization") != "Bearer " + TOKEN) {
                res.status = 401;
                return answer(res, {{"error", "Сессия истекла."}});
            }
            answer(res, {{"user", {{"minecraftNick", "Steve_01"}, {"email", "steve@korva.test"}}}});
        });
        server.Get("/api/launcher/build-access", [](const httplib::Request&, httplib::Response& res) {
            // Answers with an empty builds object.
            answer(res, {{"builds", Json::object()}});
        });
        // Issues the fixed ticket, which the game must later report back.
        server.Post("/api/launcher/game-ticket", [](const httplib::Request& req, httplib::Response& res) {
            if (req.get_header_value("Authorization") != "Bearer " + TOKEN) {
                res.status = 401;
                return answer(res, {{"error", "Сессия истекла."}});
            }
            answer(res, {{"ticket", TICKET}});
        });
    }

    QString status_text() { return window->ui.catalog_status->text(); }

    // Plays and waits until the status line reads `end`.
    void play_until(const QString& end) {
        window->play();
        ASSERT_TRUE(spin_until([&] { return status_text() == end; }, GAME_TIMEOUT_MS)) << status_text().toStdString();
        ASSERT_TRUE(spin_until([&] { return !window->launch_busy(); }));
    }

    korva::test::TempDir dir;
    korva::test::TlsBench bench;
    korva::test::TlsHost& accounts = bench.add_host("accounts.test");
    korva::test::PackServer pack{bench};
    korva::test::GameMirror mirror{bench};
    korva::test::ScriptedPrompter prompter;
    std::unique_ptr<Launcher> window;
    fs::path game;
};

TEST_F(EndToEnd, SignInPlayStopAndAFailingGame) {
    open(false);
    // The login is given with spaces around it, yet the server accepts only the exact name, so the
    // launcher must trim it before sending.
    prompter.sign_in_as(" Steve_01 ", "correct horse");
    window->login_account();
    ASSERT_TRUE(spin_until([&] { return window->account_profile().has_value(); }, 20000));
    EXPECT_EQ(window->ui.profile->text(), "Steve_01");
    // The signed-in name is written to the config file.
    EXPECT_EQ(app::load_config(dir / "data" / "launcher.json")["username"], "Steve_01");
    ASSERT_TRUE(spin_until([&] { return window->ui.catalog_play->isEnabled(); }, 20000));

    // Play: the pack installs, the server list holds the world, the game runs with the ticket.
    play_until("Готов к запуску");
    EXPECT_TRUE(prompter.messages.empty()) << prompter.messages.front().text.toStdString();
    EXPECT_EQ(korva::test::read_text(game / "mods" / "alpha.jar"), "alpha mod bytes");
    EXPECT_EQ(korva::test::read_text(game / "config" / "alpha.toml"), "x = 1");
    const std::string servers = korva::test::read_text(game / "servers.dat");
    EXPECT_NE(servers.find("127.0.0.1:25599"), std::string::npos);
    // The server list written for the game holds the profile address and its display name.
    EXPECT_NE(servers.find("ALPHA • KORVA"), std::string::npos);
    korva::test::GameReport report = korva::test::read_game_report(game);
    EXPECT_EQ(report.ticket, TICKET);
    EXPECT_EQ(report.cwd, game.string());
    // The argument right after --quickPlayMultiplayer must be the profile's address.
    auto join = std::find(report.args.begin(), report.args.end(), "--quickPlayMultiplayer");
    ASSERT_NE(join, report.args.end());
    EXPECT_EQ(*(join + 1), "127.0.0.1:25599");
    const std::string launch_log = korva::test::read_text(game / ".korva-launcher/logs/launcher-updater.log");
    EXPECT_NE(launch_log.find("ALPHA profile: Minecraft 1.20.1, vanilla \n"), std::string::npos) << launch_log;
    EXPECT_NE(launch_log.find("Minecraft завершён с кодом 0"), std::string::npos);
    // The ticket reaches the game but never the launcher's log.
    EXPECT_EQ(launch_log.find(TICKET), std::string::npos);

    // Stop: a press while the game runs kills it; no error box for the killed game.
    fs::remove(game / "fake-game-report.txt");
    ::setenv("JAVA_TOOL_OPTIONS", "-Dfake.sleep=60000", 1);
    window->play();
    // The report appears once the game has started, before it is stopped.
    ASSERT_TRUE(spin_until([&] { return fs::exists(game / "fake-game-report.txt"); }, GAME_TIMEOUT_MS));
    // While the game runs, the play button turns into a stop button.
    ASSERT_TRUE(spin_until([&] { return window->ui.catalog_play->text() == "■  ОСТАНОВИТЬ"; }));
    const std::int64_t pid = window->game_process()->pid();
    window->ui.catalog_play->click();
    ASSERT_TRUE(spin_until([&] { return status_text() == "Minecraft остановлен пользователем"; }, 30000));
    // Signal 0 only checks whether the process exists; a non-zero result means the pid is gone.
    EXPECT_NE(::kill(static_cast<pid_t>(pid), 0), 0);
    EXPECT_TRUE(prompter.messages.empty());
    ASSERT_TRUE(spin_until([&] { return !window->launch_busy(); }));

    // A failing game: its exit code in the status, its log path in the box.
    ::setenv("JAVA_TOOL_OPTIONS", "-Dfake.exit=3", 1);
    play_until("Minecraft завершился с ошибкой • код 3");
    ::unsetenv("JAVA_TOOL_OPTIONS");
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].kind, MessageKind::critical);
    EXPECT_EQ(prompter.messages[0].title, "KORVA Launcher");
    // One critical box naming the failure and the path of the game's launch log.
    EXPECT_EQ(prompter.messages[0].text.toStdString(),
              "Minecraft завершился с ошибкой.\nЛог: " + (game / ".korva-launcher/logs/minecraft-launch.log").string());
    EXPECT_EQ(window->ui.catalog_play->text(), "▶  ИГРАТЬ");
}

// In the private look the library page lists the player's own instances, and its play button
// starts that instance's game with the ticket from the account.
TEST_F(EndToEnd, TheLibrarysPlayStartsTheOwnInstancesGame) {
    open(true);
    // A second service over the same user-instances folder the window uses, so the instance
    // created here appears in its library.
    const instances::InstanceService store(window->storage_root() / "user-instances");
    const std::string id = store.create("Мой мир", "1.20.1", "vanilla").id;
    store.update(id, [](instances::UserInstance& instance) { instance.memory_mb = 1024; });
    const fs::path own = store.path_for(id);
    prompter.sign_in_as("Steve_01", "correct horse");
    window->login_account();
    ASSERT_TRUE(spin_until([&] { return window->account_profile().has_value(); }, 20000));

    window->show_instances();
    auto* page = qobject_cast<pages::InstancePage*>(window->ui.instances_page);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(window->ui.pages->currentWidget(), page);
    // Waits until the page has loaded and selected the new instance before pressing play.
    ASSERT_TRUE(spin_until([&] { return page->current() && page->current()->id == id; }, 20000));
    page->play_button()->click();

    ASSERT_TRUE(spin_until([&] { return fs::exists(own / "fake-game-report.txt"); }, GAME_TIMEOUT_MS))
        << status_text().toStdString();
    // The report shows the game ran; waiting on launch_busy lets the exit code be recorded before
    // it is checked.
    ASSERT_TRUE(spin_until([&] { return !window->launch_busy(); }, GAME_TIMEOUT_MS));
    EXPECT_TRUE(prompter.messages.empty()) << prompter.messages.front().text.toStdString();
    const korva::test::GameReport report = korva::test::read_game_report(own);
    EXPECT_EQ(report.ticket, TICKET);
    EXPECT_EQ(report.cwd, own.string());
    EXPECT_EQ(window->current_user_instance_id(), id);
    EXPECT_EQ(store.load(id).last_exit_code, 0);
}

}  // namespace
}  // namespace korva::ui
