// NeoForge and Forge installed from a synthetic installer served by the loaders' Maven hosts on the
// TLS bench: its digest, its libraries, a processor run by a real JVM, the loader's version
// metadata written last, and the launch of the fake game through the loader's main class.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "app/java_discovery.h"
#include "core/errors.h"
#include "core/update_lock.h"
#include "launch/installer_archive.h"
#include "launch/java_game_test.h"
#include "launch/launch_test_helpers.h"
#include "launch/minecraft_launcher.h"
#include "support/game_mirror.h"
#include "support/loader_installer_fixture.h"
#include "support/temp_dir.h"

namespace korva::launch {
namespace {

namespace fs = std::filesystem;
using core::Json;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

// Tests NeoForge and Forge installation end to end on the mirror. publish serves a synthetic
// installer with a chosen digest form; launch verifies it, runs its client processor under real
// Java, writes the loader's version JSON last and starts the fake game, whose report records
// arguments, JVM options and classpath. A good processor writes SEED followed by STAMP to the
// flavor's client_path. installed() tests for that JSON alone, so the failure cases can check that
// nothing half-done counts as installed. The temporary work directory under loader-install must
// always end up empty.
const std::string SEED = test::INSTALLER_SEED;
const std::string STAMP = test::INSTALLER_STAMP;
const std::string PROCESSOR_PATH = test::PROCESSOR_LIBRARY_PATH;
const std::string LOADER_PATH = test::LOADER_LIBRARY_PATH;

const test::LoaderFlavor NEOFORGE = test::neoforge_flavor("1.20.1", "47.1.99");
const test::LoaderFlavor FORGE = test::forge_flavor("1.20.1", "47.2.0");

using Digest = test::InstallerDigest;
using Edit = test::InstallerEdit;

using test_helpers::contains;

// Joins the launcher's log lines for failure messages, and lets whole-log substring checks run.
std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
}

class LoaderInstall : public test_helpers::JavaGameTest {
protected:
    LaunchRequest request(const test::LoaderFlavor& flavor) {
        return JavaGameTest::request(flavor.name, flavor.version);
    }

    std::string installer(const test::LoaderFlavor& flavor, const Edit& edit = {}) {
        return test::loader_installer(mirror, flavor, test::InstallerSpec{.edit = edit});
    }

    void publish(const test::LoaderFlavor& flavor, const std::string& bytes, Digest digest) {
        test::publish_loader_installer(mirror, flavor, bytes, digest);
    }

    // Matches by suffix against every path the mirror has served, so an endpoint is recognized
    // whatever host prefix it was requested under.
    bool requested(const std::string& ending) const {
        for (const std::string& path : mirror.requested_paths())
            if (path.ends_with(ending)) return true;
        return false;
    }

    bool installed(const test::LoaderFlavor& flavor) const {
        return fs::exists(game / "versions" / flavor.id / (flavor.id + ".json"));
    }
};

TEST_F(LoaderInstall, NeoForgeRunsItsProcessorAndStartsTheGameThroughTheLoader) {
    publish(NEOFORGE, installer(NEOFORGE), Digest::sha256);
    MinecraftLauncher first = launcher();
    ASSERT_EQ(first.launch(request(NEOFORGE)).wait_for(120s), 0) << joined(log);

    EXPECT_TRUE(installed(NEOFORGE));
    EXPECT_EQ(test::read_text(game / NEOFORGE.client_path), SEED + STAMP);
    // The SHA-256 digest is taken when published, and the SHA-1 is then never asked for.
    EXPECT_TRUE(requested("neoforge-47.1.99-installer.jar.sha256"));
    EXPECT_FALSE(requested("neoforge-47.1.99-installer.jar.sha1"));
    EXPECT_TRUE(fs::is_empty(game / ".korva-launcher" / "loader-install"));  // the installer is not kept
    // Only the client step ran, its output in the game's log.
    std::string game_log = test::read_text(game / ".korva-launcher" / "logs" / "minecraft-launch.log");
    EXPECT_THAT(game_log, HasSubstr("processor: wrote " + (game / NEOFORGE.client_path).string()));
    EXPECT_THAT(game_log, Not(HasSubstr("exiting with 9")));
    EXPECT_TRUE(contains(log, "Установка NeoForge 47.1.99…"));

    test::GameReport report = test::read_game_report(game);
    EXPECT_EQ(report.loader, "forge");
    EXPECT_THAT(report.args, ::testing::IsSupersetOf({"--launchTarget", "forgeclient", "neoforge-47.1.99"}));
    EXPECT_TRUE(contains(report.jvm, "-DlibraryDirectory=" + (game / "libraries").string()));
    const std::string g = game.string() + "/";
    // ASSERT first, so taking the first three entries never reaches past the end.
    ASSERT_GE(report.classpath.size(), 3u);
    // The classpath starts with the loader library, then the processor's client output, then the
    // profile's first library.
    EXPECT_EQ(std::vector<std::string>(report.classpath.begin(), report.classpath.begin() + 3),
              (std::vector<std::string>{g + "libraries/" + LOADER_PATH, g + NEOFORGE.client_path,
                                        g + "libraries/com/korva/test/first/1.0/first-1.0.jar"}));
    // Both versions of the helper the profile lists are in place: its processor ran with the older.
    for (const char* helper : {test::HELPER_OLD_PATH, test::HELPER_NEW_PATH})
        EXPECT_TRUE(fs::is_regular_file(game / "libraries" / helper)) << helper;
    // The game's client jar runs under the launched version's name, the one the loader's ignore
    // list gives: the fake loader, like the real one, refuses to start otherwise.
    const std::string own_jar = "versions/neoforge-47.1.99/neoforge-47.1.99.jar";
    // The ignore list names the version's own jar, and the classpath ends with that jar: a byte
    // copy of the 1.20.1 client under the loader version's name.
    EXPECT_TRUE(contains(report.jvm, "-DignoreList=client-extra,neoforge-47.1.99.jar"));
    EXPECT_EQ(report.classpath.back(), g + own_jar);
    const std::string game_jar = test::read_text(game / "versions/1.20.1/1.20.1.jar");
    EXPECT_EQ(test::read_text(game / own_jar), game_jar);

    // Installed: a second call asks no host and says nothing about installing.
    const std::size_t requests = mirror.requests();
    log.clear();
    // An unchanged request count proves that no host was contacted, and the cleared log shows no
    // install message.
    EXPECT_EQ(first.ensure_neoforge("1.20.1", "47.1.99"), "neoforge-47.1.99");
    EXPECT_EQ(mirror.requests(), requests);
    EXPECT_THAT(joined(log), Not(HasSubstr("NeoForge")));

    // A copy of the client jar that is no longer the verified one is made again before the start.
    test::write_text(game / own_jar, "tampered");
    ASSERT_EQ(first.launch(request(NEOFORGE)).wait_for(120s), 0) << joined(log);
    EXPECT_EQ(test::read_text(game / own_jar), game_jar);

    // A file only the installer makes, gone since, cannot be fetched: the loader is installed again.
    fs::remove(game / NEOFORGE.client_path);
    // Here the missing file forces a full reinstall rather than a download, and the client output
    // is regenerated.
    ASSERT_EQ(first.launch(request(NEOFORGE)).wait_for(120s), 0) << joined(log);
    EXPECT_TRUE(contains(log, "Установка NeoForge 47.1.99…"));
    EXPECT_EQ(test::read_text(game / NEOFORGE.client_path), SEED + STAMP);
}

TEST_F(LoaderInstall, ForgeTakesThePublishedSha1WhenThereIsNoSha256) {
    publish(FORGE, installer(FORGE), Digest::sha1);
    MinecraftLauncher first = launcher();
    ASSERT_EQ(first.launch(request(FORGE)).wait_for(120s), 0) << joined(log);

    EXPECT_TRUE(installed(FORGE));
    // SHA-256 is requested first; when it is absent, the SHA-1 is used.
    EXPECT_TRUE(requested("forge-1.20.1-47.2.0-installer.jar.sha256"));  // asked first, not published
    EXPECT_TRUE(requested("forge-1.20.1-47.2.0-installer.jar.sha1"));
    EXPECT_TRUE(contains(log, "Устанавливаю Forge 47.2.0…"));
    EXPECT_THAT(test::read_game_report(game).args, ::testing::IsSupersetOf({"1.20.1-forge-47.2.0", "forgeclient"}));

    const std::size_t requests = mirror.requests();
    log.clear();
    EXPECT_EQ(first.ensure_forge("1.20.1", "47.2.0"), "1.20.1-forge-47.2.0");
    EXPECT_TRUE(contains(log, "Forge 47.2.0 уже установлен"));
    EXPECT_THAT(joined(log), Not(HasSubstr("Устанавливаю")));
    EXPECT_EQ(mirror.requests(), requests);

    // Without a version, the newest that Forge's Maven metadata lists for the game, by number.
    mirror.put(std::string(FORGE_METADATA_URL),
               "<metadata><versioning><versions><version>1.20.10-99.0.0</version><version>1.20.1-47.2.0</version>"
               "<version>1.20.1-47.1.3</version><version>1.19.2-48.0.0</version></versions></versioning></metadata>");
    // Already installed, so the only request made is the metadata listing: exactly one more than
    // before.
    EXPECT_EQ(first.ensure_forge("1.20.1", ""), "1.20.1-forge-47.2.0");  // installed already: only the list asked
    EXPECT_EQ(mirror.requests(), requests + 1);

    // Installers before 1.13 work another way: refused before anything is asked or said.
    for (const char* old : {"1.12.2", "1.7.10"}) {
        log.clear();
        try {
            first.ensure_forge(old, "14.23.5.2859");
            ADD_FAILURE() << old << " installed";
        } catch (const ValueError& e) {
            EXPECT_EQ(e.what(),
                      "Forge для Minecraft " + std::string(old) + " не поддерживается: нужна версия 1.13 или новее");
        }
        EXPECT_THAT(joined(log), Not(HasSubstr("Устанавливаю")));
    }
    // The refused old versions made no requests, so the count is still one above the baseline.
    EXPECT_EQ(mirror.requests(), requests + 1);
}

TEST_F(LoaderInstall, AFailedInstallationLeavesNoVersionAndTheNextCallInstallsAgain) {
    auto args = [](std::vector<std::string> extra) {
        // Appends extra arguments to the second processor's args; the fake processor's "--exit"
        // makes it exit with that code.
        return [extra](Json& profile, Json&) {
            for (const std::string& arg : extra) profile["processors"][1]["args"].push_back(arg);
        };
    };
    struct Case {
        const char* what;
        Digest digest;
        Edit edit;
        std::string message;
        bool processor_ran;
    };
    // Only the last case reaches a processor that actually writes the client file. The others fail
    // at the digest check or at the processor's exit code, before any output exists.
    const Case cases[] = {
        {"no digest published",
         Digest::none,
         {},
         "No digest is published for the installer: " + NEOFORGE.installer_url,
         false},
        {"installer unlike its digest", Digest::wrong, {}, "SHA-256 mismatch: .korva-launcher/loader-install/", false},
        {"processor fails", Digest::sha256, args({"--exit", "3"}),
         "Processor korva.fake.processor.Processor failed with exit code 3", false},
        {"processor writes another output", Digest::sha256,
         [](Json& profile, Json&) { profile["data"]["STAMP"]["client"] = "'tampered'"; },
         "Processor output hash mismatch: " + NEOFORGE.client_path, true},
    };
    for (const Case& c : cases) {
        publish(NEOFORGE, installer(NEOFORGE, c.edit), c.digest);
        try {
            launcher().launch(request(NEOFORGE));
            ADD_FAILURE() << c.what << ": launched";
        } catch (const std::exception& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.message)) << c.what;
        }
        // After any failure: no version JSON, the client file present only if the processor ran,
        // and the work directory emptied.
        EXPECT_FALSE(installed(NEOFORGE)) << c.what;
        EXPECT_EQ(fs::exists(game / NEOFORGE.client_path), c.processor_ran) << c.what;
        EXPECT_TRUE(fs::is_empty(game / ".korva-launcher" / "loader-install")) << c.what;
    }

    // With a good installer republished, the next launch installs from scratch and succeeds.
    publish(NEOFORGE, installer(NEOFORGE), Digest::sha256);
    ASSERT_EQ(launcher().launch(request(NEOFORGE)).wait_for(120s), 0) << joined(log);
    EXPECT_TRUE(installed(NEOFORGE));
    EXPECT_EQ(test::read_text(game / NEOFORGE.client_path), SEED + STAMP);  // made again, right this time
}

TEST_F(LoaderInstall, OneInstallationAtATimeAndWhatACrashedOneLeftIsCleared) {
    publish(NEOFORGE, installer(NEOFORGE), Digest::sha256);
    const fs::path work_root = game / ".korva-launcher" / "loader-install";
    // A leftover work directory with a partial installer, standing in for a crashed run.
    const fs::path leftover = work_root / "0123456789abcdef01234567";
    fs::create_directories(leftover / "data");
    test::write_text(leftover / "installer.jar", "cut short");
    {
        // Another install, update or repair of the game directory is running.
        core::UpdateLock busy(game / ".korva-launcher");
        try {
            launcher().launch(request(NEOFORGE));
            ADD_FAILURE() << "installed beside another operation";
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.what(), std::string(core::UPDATE_LOCK_BUSY));
        }
        EXPECT_FALSE(requested("installer.jar.sha256"));
        EXPECT_TRUE(fs::exists(leftover / "installer.jar"));
        EXPECT_FALSE(installed(NEOFORGE));
    }
    // Once the lock is released, the install succeeds and also removes the leftover, so the work
    // root ends empty.
    ASSERT_EQ(launcher().launch(request(NEOFORGE)).wait_for(120s), 0) << joined(log);
    EXPECT_TRUE(installed(NEOFORGE));
    EXPECT_TRUE(fs::is_empty(work_root));
}

TEST_F(LoaderInstall, AProfileReachingOutsideTheGameDirectoryIsRefusedBeforeAnythingRuns) {
    const std::string outside = (dir / "outside.txt").string();
    struct Case {
        const char* what;
        Edit edit;
        std::string message;
    };
    // Each edit points somewhere outside the game directory: a library path, a Maven coordinate in
    // a processor's jar, classpath or data, an installer member, an output file, or a
    // "{ROOT}"-based argument. Each is refused with a ValueError.
    const Case cases[] = {
        {"library path", [](Json&, Json& v) { v["libraries"][0]["downloads"]["artifact"]["path"] = "../../x.jar"; },
         "Unsafe path of library com.korva.test:loader:1.0: libraries/../../x.jar"},
        {"processor coordinate", [](Json& p, Json&) { p["processors"][1]["jar"] = "com.korva.test:..:1.0"; },
         "Invalid library name: com.korva.test:..:1.0"},
        {"classpath coordinate", [](Json& p, Json&) { p["processors"][1]["classpath"][0] = "com/korva:first:1.0"; },
         "Invalid library name: com/korva:first:1.0"},
        {"data coordinate", [](Json& p, Json&) { p["data"]["PATCHED"]["client"] = "[net.neoforged:neoforge:..:x]"; },
         "Invalid library name: net.neoforged:neoforge:..:x"},
        {"installer member", [](Json& p, Json&) { p["data"]["SEED"]["client"] = "/../outside.txt"; },
         "Unsafe installer member in SEED: /../outside.txt"},
        {"processor output", [&](Json& p, Json&) { p["data"]["PATCHED"]["client"] = "'" + outside + "'"; },
         "Path outside the game directory: " + outside},
        {"processor argument", [](Json& p, Json&) { p["processors"][1]["args"].push_back("{ROOT}/../outside.txt"); },
         "Path outside the game directory: " + game.string() + "/../outside.txt"},
    };
    for (const Case& c : cases) {
        publish(NEOFORGE, installer(NEOFORGE, c.edit), Digest::sha256);
        try {
            launcher().launch(request(NEOFORGE));
            ADD_FAILURE() << c.what << ": launched";
        } catch (const ValueError& e) {
            EXPECT_EQ(e.what(), c.message) << c.what;
        }
        EXPECT_FALSE(installed(NEOFORGE)) << c.what;
        // The processor library was never requested, so all validation happens before any fetch or
        // run.
        EXPECT_FALSE(requested(PROCESSOR_PATH)) << c.what;  // nothing fetched, nothing ran
        EXPECT_FALSE(fs::exists(outside)) << c.what;
        EXPECT_FALSE(fs::exists(game / NEOFORGE.client_path)) << c.what;
    }
}

TEST(JarMainClass, ReadsWrappedManifestLinesAndRefusesWhatJavaWouldTakeAsAnOption) {
    test::TempDir dir;
    struct Case {
        std::string manifest;
        std::string main_class;  // empty: refused
    };
    // Manifest continuation lines, which begin with a single space, are joined to the previous
    // line, and CRLF endings are accepted. A Main-Class that starts with "-" or carries a second
    // token is refused, and so is a manifest without Main-Class.
    const Case cases[] = {
        {"Manifest-Version: 1.0\r\nMain-Class: korva.fake.processor.Processor\r\n\r\n",
         "korva.fake.processor.Processor"},
        // Lines are wrapped at 72 bytes, the rest following a single space.
        {"Manifest-Version: 1.0\nMain-Class: net.example.installertools.a.rather.long.package.na\n me.ConsoleTool\n"
         "Created-By: 17\n",
         "net.example.installertools.a.rather.long.package.name.ConsoleTool"},
        {"Main-Class: -XX:+UnlockDiagnosticVMOptions\n", ""},
        {"Main-Class: a.b.C --add-opens\n", ""},
        {"Manifest-Version: 1.0\n", ""},
    };
    for (const Case& c : cases) {
        const fs::path jar = dir / "processor.jar";
        test::write_text(jar, test::zip_bytes({{"META-INF/MANIFEST.MF", c.manifest}}));
        // An empty main_class marks a case that must throw ValueError rather than return a name.
        if (c.main_class.empty()) {
            EXPECT_THROW(jar_main_class(jar), ValueError) << c.manifest;
        } else {
            EXPECT_EQ(jar_main_class(jar), c.main_class);
        }
    }
}

}  // namespace
}  // namespace korva::launch
