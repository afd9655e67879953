// The launcher's own update against the stand-in, as a development build acting as the packaged
// executable does it: the stand-in's update service offers a release signed with its key, the
// launcher checks and downloads it, and the update job replaces a copy of the real launcher
// executable with it, starts the new version, which confirms its start, and completes. Publishing
// offers a newer release still.

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <thread>

#include "app/config.h"
#include "app/development_network.h"
#include "app/resources.h"
#include "core/environment.h"
#include "core/hasher.h"
#include "core/process.h"
#include "devnet/devnet.h"
#include "devnet/update_service.h"
#include "devnet_fixture.h"
#include "selfupdate/job.h"
#include "selfupdate/packaged.h"
#include "selfupdate/self_updater.h"
#include "support/temp_dir.h"

namespace korva::devnet {
namespace {

namespace fs = std::filesystem;
using core::Json;

constexpr auto JOB_TIMEOUT = std::chrono::seconds(120);

Json read_json(const fs::path& file) {
    return Json::parse(korva::test::read_text(file));
}

TEST(LauncherUpdateOnDevnet, ChecksDownloadsAndReplacesTheLauncherThroughTheJob) {
    korva::test::TempDir dir;
    DevnetOptions options = korva::test::devnet_options(dir / "devnet", korva::test::LAUNCHER_UPDATE_SUITE_OCTET);
    options.launcher_executable = KORVA_LAUNCHER_EXECUTABLE;
    options.packaged_launcher = true;
    Devnet devnet(options);
    korva::test::DefaultTransportReset transport(devnet);
    core::set_env(std::string(app::DEVNET_FILE_VARIABLE), devnet.network_file().string());
    core::set_env("QT_QPA_PLATFORM", "offscreen");

    // The check finds the stand-in's release, signed and newer; the download verifies it.
    const selfupdate::SelfUpdater updater;
    const std::optional<selfupdate::LauncherRelease> release = updater.check();
    ASSERT_TRUE(release);
    EXPECT_EQ(release->version, later_version(app::CURRENT_VERSION(), 1));
    ASSERT_TRUE(release->envelope);
    const fs::path downloaded = updater.download(*release);
    const std::string new_bytes = korva::test::read_text(downloaded);
    EXPECT_EQ(core::sha256_hex(new_bytes), release->sha256);

    // The launcher as the packaging leaves it, with its assets beside it, and a player's settings
    // and world the update must leave alone.
    const fs::path program = dir / "program";
    fs::create_directories(program);
    const fs::path executable = program / "KORVA-Launcher.exe";
    fs::copy_file(KORVA_LAUNCHER_EXECUTABLE, executable);
    fs::create_directory_symlink(app::resource_root() / "assets", program / "assets");
    const std::string old_bytes = korva::test::read_text(executable);
    korva::test::write_text(app::config_file(), R"({"memory": 3072, "configVersion": 2})");
    const fs::path world = app::app_data_dir() / "user-instances" / "mine" / "saves" / "level.dat";
    korva::test::write_text(world, "the player's world");

    // The launcher that hands over and quits, in a process of its own: the helper waits for it
    // and takes over its update lock.
    core::Process parent = core::Process::start(
        {KORVA_HAND_OVER, selfupdate::updates_dir().string(), downloaded.string(), executable.string()});
    ASSERT_EQ(parent.wait(), 0);

    const fs::path job = downloaded.parent_path() / "job.json";
    const auto deadline = std::chrono::steady_clock::now() + JOB_TIMEOUT;
    while (std::chrono::steady_clock::now() < deadline && read_json(job).value("phase", "") != "complete" &&
           read_json(job).value("phase", "") != "rolled_back")
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const Json finished = read_json(job);
    ASSERT_EQ(finished.value("phase", ""), "complete") << finished.dump();
    EXPECT_EQ(korva::test::read_text(executable), new_bytes);
    EXPECT_EQ(korva::test::read_text(downloaded.parent_path() / "original.exe"), old_bytes);
    EXPECT_FALSE(fs::exists(downloaded));
    EXPECT_EQ(read_json(app::config_file()).value("memory", 0), 3072);
    EXPECT_EQ(korva::test::read_text(world), "the player's world");
    // The new version goes on running as the player's launcher: stopped here.
    const auto launched = static_cast<pid_t>(finished.value("launched_pid", std::int64_t{0}));
    ASSERT_GT(launched, 0);
    ::kill(launched, SIGTERM);
    for (int i = 0; i < 100 && ::kill(launched, 0) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));

    // Publishing offers the next release, above the one accepted.
    devnet.publish_release();
    const std::optional<selfupdate::LauncherRelease> next = updater.check();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->version, later_version(app::CURRENT_VERSION(), 2));
}

TEST(LauncherUpdateOnDevnet, LaterVersionsCountUpTheLastGroup) {
    EXPECT_EQ(later_version("0.1.0", 2), "0.1.2");
    EXPECT_EQ(later_version("v1.2.3.4", 1), "1.2.3.5");
}

}  // namespace
}  // namespace korva::devnet
