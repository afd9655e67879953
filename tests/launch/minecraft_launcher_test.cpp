// Launching the synthetic game end to end: installation from the mirrored hosts, a real JVM
// running the fake client, what it was given, and every refusal that must come first.

#include "launch/minecraft_launcher.h"
#include "launch/java_game_test.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <future>

#include "app/java_discovery.h"
#include "core/errors.h"
#include "launch/launch_test_helpers.h"
#include "support/game_mirror.h"
#include "support/temp_dir.h"

namespace korva::launch {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using test_helpers::contains;

// Returns the `count` items that follow the first occurrence of `value`, or an empty vector when
// `value` is absent or fewer than `count` items follow it. For example, in {"--width", "1280",
// "--height", "720"}, asking for 3 after "--width" gives {"1280", "--height", "720"}, while asking
// for 4 gives {} because only 3 items remain.
std::vector<std::string> after(const std::vector<std::string>& list, const std::string& value, std::size_t count) {
    auto found = std::find(list.begin(), list.end(), value);
    if (found == list.end() || list.end() - found <= static_cast<std::ptrdiff_t>(count)) return {};
    return std::vector<std::string>(found + 1, found + 1 + static_cast<std::ptrdiff_t>(count));
}

// The state the tests read comes from JavaGameTest: request(), launcher(), the game directory, the
// mirror and its request count, the collected launcher log, the java path and the temp dir.
class GameLaunch : public test_helpers::JavaGameTest {};

TEST_F(GameLaunch, VanillaRunsWithItsArgumentsTicketAndLog) {
    ::setenv("KORVA_CURSEFORGE_API_KEY", "launcher secret", 1);
    LaunchRequest r = request();
    // The spaces around the address must be trimmed: the quick-play argument below expects the
    // bare host and port.
    r.server = " play.example:25570 ";
    r.game_ticket = "ticket-123";
    // This property makes the fake client exit with status 7, which wait_for must hand back
    // unchanged.
    r.jvm_args = {"-Dfake.exit=7"};
    r.resolution_width = 1280;
    r.resolution_height = 720;

    GameProcess process = launcher().launch(r);
    // The check must pass or the test stops, because every later check reads a report that the
    // finished game wrote.
    ASSERT_EQ(process.wait_for(120s), 7);

    test::GameReport report = test::read_game_report(game);
    EXPECT_EQ(report.loader, "vanilla");
    EXPECT_EQ(report.cwd, game.string());
    EXPECT_EQ(report.ticket, "ticket-123");
    // The id and the username are the values that request() supplies, passed through as written.
    EXPECT_EQ(after(report.args, "--uuid", 1), std::vector<std::string>{"5627dd98e6be3c21b8a8e92344183641"});
    EXPECT_EQ(after(report.args, "--username", 1), std::vector<std::string>{"Steve"});
    EXPECT_EQ(after(report.args, "--quickPlayMultiplayer", 1), std::vector<std::string>{"play.example:25570"});
    // Asks for three items, so the check also proves that the height flag comes right after the
    // width value.
    EXPECT_EQ(after(report.args, "--width", 3), (std::vector<std::string>{"1280", "--height", "720"}));
    // The server reaches the game only through the quick-play argument.
    EXPECT_FALSE(contains(report.args, "--server"));
    // The memory flags come from request()'s memory settings, and the extra JVM arguments from the
    // request are added to the same command.
    for (const char* jvm : {"-Xms256M", "-Xmx768M", "-Dfile.encoding=UTF-8", "-Dfake.exit=7"})
        EXPECT_TRUE(contains(report.jvm, jvm)) << jvm;
    const std::string g = game.string();
    // The libraries appear in their listed order, and the version's own jar comes last.
    EXPECT_EQ(report.classpath, (std::vector<std::string>{
                                    g + "/libraries/com/korva/test/first/1.0/first-1.0.jar",
                                    g + "/libraries/com/korva/test/second/2.1/second-2.1.jar",
                                    g + "/libraries/org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-linux.jar",
                                    g + "/libraries/com/korva/test/speech/1.0/speech-1.0.jar",
                                    g + "/versions/1.20.1/1.20.1.jar",
                                }));
    // Native libraries are unpacked into the version's natives directory, and the JVM is pointed
    // at that directory.
    EXPECT_EQ(report.library_path, g + "/versions/1.20.1/natives");
    for (const char* native : {"liblwjgl64.so", "libspeech.so"})
        EXPECT_TRUE(fs::is_regular_file(game / "versions" / "1.20.1" / "natives" / native)) << native;

    // The ticket only in the environment: neither the command nor the launch log carries it, nor
    // does the game see the launcher's own secrets.
    for (const std::string& arg : report.args) EXPECT_EQ(arg.find("ticket-123"), std::string::npos);
    for (const std::string& jvm : report.jvm) EXPECT_EQ(jvm.find("ticket-123"), std::string::npos);
    // The game's standard output and error are copied into a log file under the game directory,
    // separate from the launcher's message log.
    std::string game_log = test::read_text(game / ".korva-launcher" / "logs" / "minecraft-launch.log");
    EXPECT_NE(game_log.find("fake game: standard output"), std::string::npos);
    EXPECT_NE(game_log.find("fake game: error output"), std::string::npos);
    std::string lines;
    // `log` holds the launcher's own messages, joined here so that substrings can be searched
    // across lines.
    for (const std::string& line : log) lines += line + "\n";
    EXPECT_EQ(lines.find("ticket-123"), std::string::npos);
    // The logged command shows a placeholder where the access token and the client id go.
    EXPECT_NE(lines.find("--accessToken <access-token> --clientId <access-token>"), std::string::npos) << lines;
    // The logged command starts with the discovered java path followed by the memory flags.
    EXPECT_NE(lines.find("Команда Java: " + java + " -Xms256M -Xmx768M"), std::string::npos) << lines;
    EXPECT_NE(lines.find("Используется установленная Java 17 — загрузка Java не требуется"), std::string::npos);
    EXPECT_NE(lines.find("Java 17 найдена (" + java + ")"), std::string::npos);
    EXPECT_NE(lines.find("Запуск Minecraft 1.20.1, vanilla 21.1.235…"), std::string::npos);
    EXPECT_NE(lines.find("Подготовка Minecraft 1.20.1…"), std::string::npos);
}

// The first launch installs the game from the mirror. The second launcher must start that same
// installation without a single request.
TEST_F(GameLaunch, AnInstalledVersionStartsWithoutNetworkAndWithoutAnInheritedTicket) {
    ASSERT_EQ(launcher().launch(request()).wait_for(120s), 0);
    const std::size_t installed = mirror.requests();
    ASSERT_GT(installed, 0u);
    // Removes the first report so that the report read below is surely the one the second run
    // wrote.
    fs::remove(game / "fake-game-report.txt");

    ::setenv("KORVA_GAME_TICKET", "left over in the launcher", 1);
    MinecraftLauncher second = launcher();
    ASSERT_EQ(second.launch(request()).wait_for(120s), 0);

    EXPECT_EQ(mirror.requests(), installed);
    // Counts the second launcher's own requests, which must also be zero.
    EXPECT_EQ(second.requests(), 0);
    test::GameReport report = test::read_game_report(game);
    EXPECT_EQ(report.ticket, "<none>");
    EXPECT_FALSE(contains(report.args, "--width"));  // no size asked: the game's own
    // No server was set, so no quick-play argument is added.
    EXPECT_FALSE(contains(report.args, "--quickPlayMultiplayer"));
}

// Installs the loader from the mirror and runs through its version. The test then checks reuse, a
// repair after a file is lost, and the pick of a version when none is given.
TEST_F(GameLaunch, FabricRunsItsOwnMainClassOverTheGame) {
    // Makes the mirror serve this loader version for this game version.
    mirror.publish_fabric("1.20.1", "0.16.10");
    LaunchRequest r = request();
    r.loader = "fabric";
    r.loader_version = "0.16.10";
    r.server = "play.example:";  // a bare colon names no port

    ASSERT_EQ(launcher().launch(r).wait_for(120s), 0);

    test::GameReport report = test::read_game_report(game);
    EXPECT_EQ(report.loader, "fabric");
    // The installed version id has the form fabric-loader-<loader version>-<game version>, and the
    // game is started under that id.
    EXPECT_EQ(after(report.args, "--version", 1), std::vector<std::string>{"fabric-loader-0.16.10-1.20.1"});
    EXPECT_EQ(after(report.args, "--quickPlayMultiplayer", 1), std::vector<std::string>{"play.example"});
    // The JVM option tells the loader the game's original main class.
    EXPECT_TRUE(contains(report.jvm, "-DFabricMcEmu= net.minecraft.client.main.Main "));
    const std::string g = game.string();
    // The loader's own libraries come first, then the game libraries, then the jar of the loader's
    // version.
    EXPECT_EQ(report.classpath, (std::vector<std::string>{
                                    g + "/libraries/org/ow2/asm/asm/9.7.1/asm-9.7.1.jar",
                                    g + "/libraries/net/fabricmc/intermediary/1.20.1/intermediary-1.20.1.jar",
                                    g + "/libraries/net/fabricmc/fabric-loader/0.16.10/fabric-loader-0.16.10.jar",
                                    g + "/libraries/com/korva/test/first/1.0/first-1.0.jar",
                                    g + "/libraries/com/korva/test/second/2.1/second-2.1.jar",
                                    g + "/libraries/org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-linux.jar",
                                    g + "/libraries/com/korva/test/speech/1.0/speech-1.0.jar",
                                    g + "/versions/fabric-loader-0.16.10-1.20.1/fabric-loader-0.16.10-1.20.1.jar",
                                }));
    EXPECT_EQ(report.library_path, g + "/versions/fabric-loader-0.16.10-1.20.1/natives");
    EXPECT_TRUE(fs::is_regular_file(game / "versions" / "fabric-loader-0.16.10-1.20.1" / "natives" / "liblwjgl.so"));

    // Installed: the loader is not installed again and nothing is fetched.
    const std::size_t installed = mirror.requests();
    // Clearing the log makes the next check see only the messages from ensure_fabric.
    log.clear();
    MinecraftLauncher second = launcher();
    // ensure_fabric returns the version id. For an installed loader it only logs that the loader
    // is already there.
    EXPECT_EQ(second.ensure_fabric("1.20.1", "0.16.10"), "fabric-loader-0.16.10-1.20.1");
    EXPECT_TRUE(contains(log, "Fabric 0.16.10 уже установлен"));
    EXPECT_EQ(mirror.requests(), installed);

    // A loader library lost since is fetched again (only it) before the game starts.
    fs::remove(game / "libraries/net/fabricmc/fabric-loader/0.16.10/fabric-loader-0.16.10.jar");
    ASSERT_EQ(second.launch(r).wait_for(120s), 0);
    // Exactly one more request: only the missing loader jar is downloaded again.
    EXPECT_EQ(mirror.requests(), installed + 1);

    // Without a loader version the newest stable one the service lists is installed.
    fs::remove_all(game / "versions" / "fabric-loader-0.16.10-1.20.1");
    r.loader_version = "";
    ASSERT_EQ(second.launch(r).wait_for(120s), 0);
    // The version published above is the one picked.
    EXPECT_EQ(after(test::read_game_report(game).args, "--version", 1),
              std::vector<std::string>{"fabric-loader-0.16.10-1.20.1"});
}

// Each case changes one field of a valid request and must fail with its exact message. Afterward
// there must be no mirror requests and no versions directory, which proves every check runs before
// any download.
TEST_F(GameLaunch, RefusalsComeBeforeAnyRequest) {
    ::setenv("PATH", (dir.path() / "no-java-here").c_str(), 1);
    for (const char* name : {"KORVA_JAVA_HOME", "JAVA_HOME", "JDK_HOME"}) ::unsetenv(name);
    struct Case {
        std::function<void(LaunchRequest&)> change;
        std::string message;
    };
    const std::string name_rule = "Ник: 3–16 символов, только латиница, цифры и _";
    // The five names break the rule in different ways: a trailing newline, 2 characters, 17
    // characters, non-Latin letters and a hyphen.
    const Case cases[] = {
        {[](LaunchRequest& r) { r.username = "Steve\n"; }, name_rule},
        {[](LaunchRequest& r) { r.username = "ab"; }, name_rule},
        {[](LaunchRequest& r) { r.username = "Seventeen_chars_x"; }, name_rule},
        {[](LaunchRequest& r) { r.username = "Сти"; }, name_rule},
        {[](LaunchRequest& r) { r.username = "St-ve"; }, name_rule},
        {[](LaunchRequest& r) { r.resolution_width = 1920; }, "Недопустимое разрешение игры"},
        {[](LaunchRequest& r) { r.resolution_width = 100, r.resolution_height = 100; }, "Недопустимое разрешение игры"},
        {[](LaunchRequest& r) { r.min_memory_mb = 4096; }, "Минимальная память (4096 МБ) больше максимальной (768 МБ)"},
        {[](LaunchRequest& r) { r.memory_mb = 0; }, "Объём памяти должен быть положительным числом мегабайт"},
        {[](LaunchRequest& r) { r.loader = "quilt"; }, "Неизвестный загрузчик: quilt"},
        {[](LaunchRequest& r) { r.server = "--demo"; }, "Некорректный адрес сервера: --demo"},
        {[](LaunchRequest& r) { r.server = "play.example:port"; }, "Некорректный адрес сервера: play.example:port"},
        {[](LaunchRequest& r) { r.version = "24w14a"; },
         "Для этой версии Minecraft укажите java_major в профиле сборки"},
        {[](LaunchRequest& r) { r.java_required_major = 100; }, "Некорректная требуемая версия Java"},
        {[](LaunchRequest& r) { r.version = "1.21.1", r.java_path = ""; },
         "Java не найдена. Для сборки требуется Java 21 x64."},
        {[](LaunchRequest& r) { r.version = "1.21.1"; }, "Для сборки нужна Java 21; выбрана Java 17."},
        {[](LaunchRequest& r) { r.java_required_major = 8; }, "Для сборки нужна Java 8; выбрана Java 17."},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh request, so changes do not carry over from one case to the
        // next.
        LaunchRequest r = request();
        c.change(r);
        try {
            launcher().launch(r);
            // A launch that returns means the refusal never happened; the message names the case
            // that let it through.
            ADD_FAILURE() << c.message << ": launched";
        } catch (const ValueError& e) {
            EXPECT_EQ(e.what(), c.message);
        }
    }
    EXPECT_EQ(mirror.requests(), 0u);
    EXPECT_FALSE(fs::exists(game / "versions"));
}

// Stops a long-running game from one thread while another thread waits on it, through copies of
// the same GameProcess.
TEST_F(GameLaunch, AnotherThreadStopsTheRunningGame) {
    LaunchRequest r = request();
    // Keeps the fake game alive for a minute, far longer than the test needs.
    r.jvm_args = {"-Dfake.sleep=60000"};
    GameProcess process = launcher().launch(r);
    EXPECT_GT(process.pid(), 0);
    // Polls up to 600 × 100 ms = 60 s for the report, so the JVM is running game code before it is
    // stopped.
    for (int i = 0; i < 600 && !fs::exists(game / "fake-game-report.txt"); ++i) std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(process.running());

    std::future<std::optional<int>> waiter =
        std::async(std::launch::async, [process] { return process.wait_for(120s); });
    std::async(std::launch::async, [process] { process.stop(); }).get();

    // Asked to end, the game runs its shutdown (the JVM's exit status for SIGTERM).
    ASSERT_EQ(waiter.wait_for(60s), std::future_status::ready);
    // 143 is 128 + 15, the status a JVM reports when it ends on SIGTERM.
    EXPECT_EQ(waiter.get(), 143);
    EXPECT_FALSE(process.running());
    process.stop();  // an ended game is left alone
}

// A child that ignores the stop request is killed after the grace period, together with the
// process it started.
TEST(GameStop, AGameThatDoesNotEndWhenAskedIsKilledWithWhatItStarted) {
    test::TempDir dir;
    // The shell ignores the request; its sleeping child shares its process group.
    const fs::path ready = dir / "ready";
    // Under `sh -c`, the ready path becomes $0. The shell creates that file once the trap is in
    // place, then waits on a background sleep.
    GameProcess game(core::Process::start({"sh", "-c", "trap '' TERM; : > \"$0\"; sleep 60 & wait", ready.string()}),
                     dir / "game.log");
    // Waits up to 600 × 10 ms for the ready file, so the TERM trap is in place before stop() is
    // called.
    for (int i = 0; i < 600 && !fs::exists(ready); ++i) std::this_thread::sleep_for(10ms);
    // Allows only a 300 ms grace period before the forced kill.
    game.stop(300ms);
    // -9 is how wait_for reports an end by SIGKILL, as opposed to an exit status.
    EXPECT_EQ(game.wait_for(10s), -9);
}

}  // namespace
}  // namespace korva::launch
