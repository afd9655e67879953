// Installing a game version from the mirrored Mojang hosts, and the command built from it.

#include <gtest/gtest.h>

#include <algorithm>

#include "core/errors.h"
#include "launch/game_installer.h"
#include "launch/launch_command.h"
#include "launch/launch_test_helpers.h"
#include "support/game_mirror.h"
#include "support/small_stack.h"
#include "support/temp_dir.h"

namespace korva::launch {
namespace {

namespace fs = std::filesystem;
using core::Json;

// The artifact paths of the libraries the mirror publishes at libraries[0] and libraries[1]; the
// digest and path edits below target those indices and expect these paths in the errors, and the
// classpath lists them in this order.
const std::string FIRST = "libraries/com/korva/test/first/1.0/first-1.0.jar";
const std::string SECOND = "libraries/com/korva/test/second/2.1/second-2.1.jar";

// Lists every non-directory below root as a sorted, slash-separated path relative to it. A missing
// root gives an empty list, so "nothing was written" can be asserted whether or not the directory
// was ever created, and sorting makes the result independent of iteration order.
std::vector<std::string> files_below(const fs::path& root) {
    std::vector<std::string> out;
    if (!fs::exists(root)) return out;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (!entry.is_directory()) out.push_back(fs::relative(entry.path(), root).generic_string());
    std::sort(out.begin(), out.end());
    return out;
}

using test_helpers::contains;

// Members initialise in declaration order, which these rely on: mirror is built on bench, and game
// from dir. Because game sits inside dir, files_below(dir.path()) also catches files written
// beside the game directory.
class GameInstall : public ::testing::Test {
protected:
    // Options for a fixed offline player. An empty server and port are what the tests pass when
    // the join arguments are not under test.
    CommandOptions options(std::string server = "", std::string port = "") {
        CommandOptions o;
        o.username = "Steve";
        o.uuid = "5627dd98e6be3c21b8a8e92344183641";
        o.executable_path = "/usr/bin/java";
        o.jvm_arguments = {"-Xmx2048M"};
        o.launcher_name = "KORVA Launcher";
        o.launcher_version = "1.0.0";
        o.game_directory = game;
        o.enable_logging_config = true;
        o.server = std::move(server);
        o.port = std::move(port);
        return o;
    }

    test::TlsBench bench;
    test::GameMirror mirror{bench};
    test::TempDir dir;
    fs::path game = dir / "game";
};

// Three installs by fresh installers: a full one, one that must fetch nothing, and one after
// damage that must fetch only the damaged files.
TEST_F(GameInstall, InstallsOnceThenChecksLocallyAndRepairsOnlyWhatChanged) {
    Json version = mirror.publish_version();
    std::vector<std::string> statuses;
    std::int64_t maximum = 0, progress = 0;
    // Callbacks in the order status, maximum, progress; the last two keep only the latest value,
    // so progress == maximum checks that the final report reaches the announced total.
    InstallCallbacks callbacks{[&](const std::string& s) { statuses.push_back(s); },
                               [&](std::int64_t m) { maximum = m; }, [&](std::int64_t p) { progress = p; }};
    {
        GameInstaller installer(game, mirror.transport());
        EXPECT_EQ(installer.install_version("1.20.1", callbacks), version);
    }
    for (const std::string& relative :
         {FIRST, SECOND, std::string("versions/1.20.1/1.20.1.jar"), std::string("assets/indexes/5.json"),
          std::string("assets/log_configs/client-1.12.xml"),
          std::string("libraries/org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-linux.jar")})
        EXPECT_EQ(test::read_text(game / relative), mirror.published(relative)) << relative;
    EXPECT_EQ(files_below(game / "assets" / "objects").size(), 3u);
    EXPECT_TRUE(fs::is_regular_file(game / "versions" / "1.20.1" / "1.20.1.json"));
    // Checking requested paths as well as the disk shows the Windows-only library was skipped
    // before download, not fetched and then removed.
    EXPECT_FALSE(fs::exists(game / "libraries" / "com" / "korva" / "test" / "windows-only"));
    for (const std::string& path : mirror.requested_paths()) EXPECT_EQ(path.find("windows-only"), std::string::npos);
    EXPECT_EQ(progress, maximum);
    EXPECT_TRUE(contains(statuses, "Install java runtime"));

    // Installed: a new installer (reading the record afresh) makes no request at all.
    const std::size_t first_install = mirror.requests();
    {
        GameInstaller installer(game, mirror.transport());
        installer.install_version("1.20.1", callbacks);
    }
    EXPECT_EQ(mirror.requests(), first_install);

    // A library rewritten in place (same size, its old modification time put back) and an object
    // gone: exactly those two are fetched again.
    const fs::file_time_type modified = fs::last_write_time(game / SECOND);
    std::string tampered = mirror.published(SECOND);
    tampered.back() ^= 1;
    test::write_text(game / SECOND, tampered);
    fs::last_write_time(game / SECOND, modified);
    // The sorted listing makes the removed object the same on every run.
    std::string object = files_below(game / "assets" / "objects").front();
    fs::remove(game / "assets" / "objects" / object);
    {
        GameInstaller installer(game, mirror.transport());
        installer.install_version("1.20.1", callbacks);
    }
    // One request for the library and one for the object; the manifest and metadata are not
    // fetched again.
    EXPECT_EQ(mirror.requests(), first_install + 2);
    EXPECT_EQ(test::read_text(game / SECOND), mirror.published(SECOND));
    EXPECT_TRUE(fs::exists(game / "assets" / "objects" / object));
}

// The metadata announces a SHA-1 of other bytes for libraries[0], so the download of FIRST cannot
// match.
TEST_F(GameInstall, AWrongDigestLeavesNoFileAndNoInstallation) {
    mirror.publish_version({.id = "1.20.1", .extra_libraries = 0, .asset_objects = 3, .edit = [](Json& version) {
                                version["libraries"][0]["downloads"]["artifact"]["sha1"] =
                                    test::sha1_hex("other bytes");
                            }});
    GameInstaller installer(game, mirror.transport());
    try {
        installer.install_version("1.20.1", {});
        ADD_FAILURE() << "a download with the wrong digest was accepted";
    } catch (const ValueError& e) {
        EXPECT_STREQ(e.what(), ("SHA-1 mismatch: " + FIRST).c_str());
    }
    // An empty listing shows no partial or temporary download of FIRST is left in its directory,
    // and the missing version JSON shows the installation was not recorded.
    EXPECT_EQ(files_below(game / "libraries" / "com" / "korva" / "test" / "first"), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(game / "versions" / "1.20.1" / "1.20.1.json"));
}

// Each case breaks one field of otherwise valid metadata, and the installer must refuse it with
// the exact message before downloading anything the metadata lists.
TEST_F(GameInstall, UnsafeMetadataIsRefusedBeforeAnyFileIsFetched) {
    struct Case {
        std::string id;
        std::function<void(Json&)> edit;
        std::string message;
    };
    const Case cases[] = {
        {"bad-path", [](Json& v) { v["libraries"][1]["downloads"]["artifact"]["path"] = "../../../outside.jar"; },
         "Unsafe path of library com.korva.test:second:2.1: libraries/../../../outside.jar"},
        {"bad-host", [](Json& v) { v["libraries"][1]["downloads"]["artifact"]["url"] = "https://evil.example/x.jar"; },
         "Untrusted download URL: https://evil.example/x.jar"},
        {"bad-index", [](Json& v) { v["assetIndex"]["id"] = "../5"; }, "Invalid asset index id: ../5"},
        {"bad-logging", [](Json& v) { v["logging"]["client"]["file"]["id"] = "../x.xml"; },
         "Invalid logging configuration id: ../x.xml"},
        {"bad-client", [](Json& v) { v["downloads"]["client"]["url"] = "http://piston-data.mojang.com/c.jar"; },
         "Untrusted download URL: http://piston-data.mojang.com/c.jar"},
        {"deep", [](Json& v) { v["extra"] = Json::parse(korva::test::deep_json(1000)); },
         "Invalid JSON: nested deeper than 128 levels"},
    };
    for (const Case& c : cases) {
        // Each case is published under its own id, so one case's metadata never affects another's
        // install.
        mirror.publish_version({.id = c.id, .extra_libraries = 0, .asset_objects = 3, .edit = c.edit});
        const std::size_t before = mirror.requests();
        GameInstaller installer(game, mirror.transport());
        // The deep case carries 1000 nesting levels; on a small stack, only a depth limit such as
        // the 128 in the message, and not the size of the thread's stack, keeps that from
        // overflowing.
        korva::test::run_on_small_stack([&] {
            try {
                installer.install_version(c.id, {});
                ADD_FAILURE() << c.id << " was installed";
            } catch (const ValueError& e) {
                EXPECT_EQ(e.what(), c.message);
            }
        });
        EXPECT_EQ(mirror.requests(), before + 2) << c.id;  // the manifest and the metadata, nothing listed in it
    }
    // After every refusal neither the game directory nor its parent holds any file.
    EXPECT_EQ(files_below(game), std::vector<std::string>{});
    EXPECT_EQ(files_below(dir.path()), std::vector<std::string>{});
}

// A full install, then a command with a server and port, which newer versions express as a single
// --quickPlayMultiplayer host:port argument.
TEST_F(GameInstall, CommandJoinsByQuickPlayAndUnpacksNatives) {
    mirror.publish_version();
    GameInstaller installer(game, mirror.transport());
    installer.install_version("1.20.1", {});

    std::vector<std::string> command = build_command(installer, "1.20.1", options("play.example", "25570"));

    // Building the command unpacks the native archives, including a member in a subdirectory.
    EXPECT_EQ(files_below(game / "versions" / "1.20.1" / "natives"),
              (std::vector<std::string>{"liblwjgl.so", "liblwjgl64.so", "libspeech.so", "sub/libjinput.so"}));
    const std::string g = game.string();
    // The module listed twice (plain, then with its natives) is on the classpath once.
    const std::string classpath = g + "/" + FIRST + ":" + g + "/" + SECOND + ":" + g +
                                  "/libraries/org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-linux.jar:" + g +
                                  "/libraries/com/korva/test/speech/1.0/speech-1.0.jar:" + g +
                                  "/versions/1.20.1/1.20.1.jar";
    // The JVM arguments come first, with the four natives properties all pointing at the version's
    // natives directory, then the classpath, the logging configuration, the main class and the
    // game arguments, with an offline access token of "0" and empty client and xuid values.
    std::vector<std::string> expected = {
        "/usr/bin/java",
        "-Xmx2048M",
        "-Djava.library.path=" + g + "/versions/1.20.1/natives",
        "-Djna.tmpdir=" + g + "/versions/1.20.1/natives",
        "-Dorg.lwjgl.system.SharedLibraryExtractPath=" + g + "/versions/1.20.1/natives",
        "-Dio.netty.native.workdir=" + g + "/versions/1.20.1/natives",
        "-Dminecraft.launcher.brand=KORVA Launcher",
        "-Dminecraft.launcher.version=1.0.0",
        "-cp",
        classpath,
        "-Dlog4j.configurationFile=" + g + "/assets/log_configs/client-1.12.xml",
        "korva.fake.Main",
        "--username",
        "Steve",
        "--version",
        "1.20.1",
        "--gameDir",
        g,
        "--assetsDir",
        g + "/assets",
        "--assetIndex",
        "5",
        "--uuid",
        "5627dd98e6be3c21b8a8e92344183641",
        "--accessToken",
        "0",
        "--clientId",
        "",
        "--xuid",
        "",
        "--userType",
        "legacy",
        "--versionType",
        "release",
        "--quickPlayMultiplayer",
        "play.example:25570"};
    EXPECT_EQ(command, expected);

    // A library gone since installation is never put on a command line unchecked.
    fs::remove(game / SECOND);
    // The check happens when the command is built, and the error names the path relative to the
    // game directory.
    try {
        build_command(installer, "1.20.1", options());
        ADD_FAILURE() << "a missing library was named";
    } catch (const NotFoundError& e) {
        EXPECT_STREQ(e.what(), ("Missing game file: " + SECOND).c_str());
    }
}

// Metadata without "arguments" and with a single minecraftArguments string, as older versions
// have; server options then become --server and --port, and a custom resolution adds --width and
// --height.
TEST_F(GameInstall, OlderVersionsGetTheirSingleArgumentStringAndServerOptions) {
    mirror.publish_version({.id = "1.12.2", .extra_libraries = 0, .asset_objects = 3, .edit = [](Json& version) {
                                version.erase("arguments");
                                version["minecraftArguments"] =
                                    "--username ${auth_player_name} --version ${version_name} --gameDir "
                                    "${game_directory} --assetsDir ${game_assets} --uuid ${auth_uuid} "
                                    "--accessToken ${auth_access_token} --userType ${user_type}";
                            }});
    GameInstaller installer(game, mirror.transport());
    installer.install_version("1.12.2", {});
    CommandOptions o = options("play.example", "25570");
    o.custom_resolution = true;
    o.resolution_width = "1280";
    o.resolution_height = "720";

    std::vector<std::string> command = build_command(installer, "1.12.2", o);

    const std::string g = game.string();
    auto main = std::find(command.begin(), command.end(), "korva.fake.Main");
    ASSERT_NE(main, command.end());
    // Positions 1 to 5 follow the executable: older versions get only the java.library.path
    // natives property, not the four that newer ones get.
    EXPECT_EQ(std::vector<std::string>(command.begin() + 1, command.begin() + 6),
              (std::vector<std::string>{"-Xmx2048M", "-Djava.library.path=" + g + "/versions/1.12.2/natives",
                                        "-Dminecraft.launcher.brand=KORVA Launcher",
                                        "-Dminecraft.launcher.version=1.0.0", "-cp"}));
    // Everything after the main class is the expanded argument string followed by the server and
    // resolution options.
    EXPECT_EQ(std::vector<std::string>(main + 1, command.end()),
              (std::vector<std::string>{"--username",    "Steve",
                                        "--version",     "1.12.2",
                                        "--gameDir",     g,
                                        "--assetsDir",   g + "/assets",
                                        "--uuid",        "5627dd98e6be3c21b8a8e92344183641",
                                        "--accessToken", "0",
                                        "--userType",    "legacy",
                                        "--server",      "play.example",
                                        "--port",        "25570",
                                        "--width",       "1280",
                                        "--height",      "720"}));
}

// The hostile archive is served from an allowed host with its true SHA-1 and size, so installation
// succeeds and the refusal must come when the natives are unpacked.
TEST_F(GameInstall, ANativeArchiveMemberThatClimbsOutIsRefused) {
    std::string hostile = test::zip_bytes({{"../../../escape.so", "out"}, {"fine.so", "in"}});
    mirror.put("https://libraries.minecraft.net/hostile.jar", hostile);
    mirror.publish_version({.id = "1.20.1", .extra_libraries = 0, .asset_objects = 3, .edit = [&](Json& version) {
                                Json& classifier =
                                    version["libraries"].back()["downloads"]["classifiers"]["natives-linux"];
                                classifier["url"] = "https://libraries.minecraft.net/hostile.jar";
                                classifier["sha1"] = test::sha1_hex(hostile);
                                classifier["size"] = hostile.size();
                            }});
    GameInstaller installer(game, mirror.transport());
    installer.install_version("1.20.1", {});

    EXPECT_THROW(build_command(installer, "1.20.1", options()), ValueError);
    // The climbing member lands nowhere under the temporary directory.
    EXPECT_FALSE(contains(files_below(dir.path()), "escape.so"));
    // The harmless member listed after it is not extracted either, so a refused archive leaves no
    // natives behind.
    EXPECT_FALSE(fs::exists(game / "versions" / "1.20.1" / "natives" / "fine.so"));
}

}  // namespace
}  // namespace korva::launch
