// The durable copy and the wait for the launcher to quit.

#include <gtest/gtest.h>

#include <filesystem>

#include "core/errors.h"
#include "core/process.h"
#include "selfupdate/job.h"
#include "selfupdate/job_copy.h"
#include "support/error_text.h"
#include "support/temp_dir.h"

namespace korva::selfupdate {
namespace {

namespace fs = std::filesystem;

// Mode 0750 is set on the source so the check below proves durable_copy carries the permission
// bits over instead of leaving the copy with default ones.
TEST(DurableCopy, KeepsTheExecutableBitsAndNeverOverwrites) {
    test::TempDir dir;
    test::write_text(dir / "launcher.exe", "program");
    fs::permissions(dir / "launcher.exe", fs::perms(0750));
    durable_copy(dir / "launcher.exe", dir / "helper.exe");
    EXPECT_EQ(test::read_text(dir / "helper.exe"), "program");
    EXPECT_EQ(fs::status(dir / "helper.exe").permissions(), fs::perms(0750));

    test::write_text(dir / "original.exe", "kept");
    // error_of answers "no error" when nothing is thrown, so any other text means durable_copy
    // refused the existing destination; the next check proves it left that file's content alone.
    EXPECT_NE(test::error_of([&] { durable_copy(dir / "launcher.exe", dir / "original.exe"); }), "no error");
    EXPECT_EQ(test::read_text(dir / "original.exe"), "kept");
}

TEST(WaitParent, ReturnsOnceTheLauncherHasQuitAndGivesUpOnOneThatDoesNot) {
    // A thirty-second sleep outlives the one-second limit given to wait_parent, so the call must
    // give up with TimeoutError.
    core::Process running = core::Process::start({"/bin/sleep", "30"});
    EXPECT_EQ(test::error_of<TimeoutError>([&] { wait_parent(running.pid(), 1); }),
              "Лаунчер не завершился; обновление не применено");
    // Once the process is killed and reaped its pid names nothing running, so a wait with a
    // five-second limit must return at once, well inside two seconds.
    running.kill_tree();
    running.wait();
    const auto start = std::chrono::steady_clock::now();
    wait_parent(running.pid(), 5);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

}  // namespace
}  // namespace korva::selfupdate
