// The update job end to end with real executables: the launcher hands over to its helper, which
// swaps in the new version and waits for it to confirm its start, or puts the old one back and
// starts it; whatever happens, the files beside the executable stay as they were.

#include <gtest/gtest.h>

#include "core/errors.h"
#include "core/process.h"
#include "core/update_lock.h"
#include "job_fixture.h"
#include "selfupdate/job.h"
#include "support/error_text.h"

namespace korva::selfupdate {
namespace {

using test_helpers::JobFixture;
namespace fs = std::filesystem;

TEST(UpdateJob, TheLauncherHandsOverAndTheNewVersionConfirmsItsStart) {
    JobFixture fixture;
    core::ProcessOptions options;
    // The lock check below runs 800 ms after the start and relies on the launcher still running
    // then; KORVA_TEST_LINGER is set so it does not quit before that.
    options.environment["KORVA_TEST_LINGER"] = "2";
    core::Process launcher = core::Process::start(
        {fixture.target.string(), "--start-update", fixture.updates.string(), fixture.downloaded.string()}, options);
    // Until the launcher has quit, nobody else may start a job, check or download.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    // A second UpdateLock on the same updates directory must fail with UPDATE_LOCK_BUSY while the
    // launcher holds it; the lock lives only inside the lambda, so it would be released at once if
    // it ever succeeded.
    EXPECT_EQ(test::error_of([&] { core::UpdateLock lock(fixture.updates); }), core::UPDATE_LOCK_BUSY);
    ASSERT_EQ(launcher.wait(), 0);

    // The helper runs on after the launcher exits, so the job's phase is polled until it finishes
    // instead of being read once.
    ASSERT_EQ(fixture.wait_until_finished(), "complete");
    EXPECT_EQ(fixture.installed(), fixture.new_bytes);
    EXPECT_TRUE(fixture.job().contains("launched_pid"));
    // A completed job removes the download but keeps original.exe with the old bytes, and leaves
    // the healthy file reading "ready".
    EXPECT_FALSE(fs::exists(fixture.downloaded));
    EXPECT_EQ(test::read_text(fixture.operation / "healthy"), "ready");
    EXPECT_EQ(test::read_text(fixture.operation / "original.exe"), fixture.old_bytes);
    EXPECT_TRUE(fs::exists(fixture.updates / "highest-release.json"));
    EXPECT_NE(fs::status(fixture.target).permissions() & fs::perms::owner_exec, fs::perms::none);
    // The only logged start is the new version's health check, so no restart of the old launcher
    // happened.
    EXPECT_EQ(fixture.starts(), std::vector<std::string>{"health new"});
    EXPECT_EQ(take_update_failure(fixture.updates), std::nullopt);
    fixture.expect_beside_untouched();
}

TEST(UpdateJob, StartRefusesAFileOutsideItsOperationOrChangedSinceTheDownload) {
    struct Case {
        const char* name;
        std::function<fs::path(JobFixture&)> file;
        const char* error;
    };
    const Case cases[] = {
        {"directly in the updates directory",
         [](JobFixture& f) {
             fs::copy_file(f.downloaded, f.updates / f.downloaded.filename());
             return f.updates / f.downloaded.filename();
         },
         "Обновление не принадлежит операции загрузки"},
        {"one level too deep",
         [](JobFixture& f) {
             // Same bytes and name as the real download, one directory too deep, so the refusal
             // rests on the location alone.
             test::write_text(f.operation / "nested" / "KORVA-Launcher-9.0.0.exe", f.new_bytes);
             return f.operation / "nested" / "KORVA-Launcher-9.0.0.exe";
         },
         "Обновление не принадлежит операции загрузки"},
        {"changed after the download",
         [](JobFixture& f) {
             // One appended byte makes the file's digest differ from the one signed in the
             // operation's manifest.
             test::write_text(f.downloaded, f.new_bytes + "!");
             return f.downloaded;
         },
         "Файл обновления изменился после скачивания"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobFixture fixture;
        const fs::path file = c.file(fixture);
        EXPECT_EQ(test::value_error_of([&] { start_update(fixture.updates, file, fixture.target, 1); }), c.error);
        EXPECT_FALSE(fs::exists(fixture.operation / "job.json"));
        EXPECT_FALSE(fs::exists(fixture.operation / "helper.exe"));
    }
}

TEST(UpdateJob, AnUnconfirmedStartPutsTheOldVersionBackAndStartsIt) {
    // With the crash tag the new version never confirms its start, so apply exits with 1 after
    // putting the old executable back.
    JobFixture fixture("crash");
    fixture.write_pending_job();
    EXPECT_EQ(fixture.apply(), 1);
    EXPECT_EQ(fixture.phase(), "rolled_back");
    EXPECT_EQ(fixture.installed(), fixture.old_bytes);
    ASSERT_TRUE(fixture.wait_for_start("start old 1"));
    // The first logged start is the new version's health check, so it did run before it was
    // replaced.
    EXPECT_EQ(fixture.starts().front(), "health crash");
    // The restored launcher tells the player once.
    EXPECT_EQ(take_update_failure(fixture.updates), "Новая версия не подтвердила запуск; возвращена предыдущая");
    // Reading the failure consumes it; a second read finds nothing, so the player is told only
    // once.
    EXPECT_EQ(take_update_failure(fixture.updates), std::nullopt);
    fixture.expect_beside_untouched();
}

TEST(UpdateJob, AJobRefusedBeforeTheSwapLeavesEverythingAndStartsTheLauncher) {
    struct Case {
        const char* name;
        std::function<void(JobFixture&)> spoil;
        const char* error;
    };
    const Case cases[] = {
        {"a file under the stage's name",
         [](JobFixture& f) { test::write_text(f.app / ".korva-release-5f0c2a9d41b7.exe", "someone else's"); },
         "Staging уже существует; чужой файл не будет удалён"},
        {"a damaged download", [](JobFixture& f) { test::write_text(f.downloaded, "truncated"); },
         "Повреждённое обновление"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobFixture fixture;
        fixture.write_pending_job();
        // The spoiling comes after the job is written and the tree is snapshot after it, so the
        // comparison shows apply neither removed the foreign stage file nor replaced the
        // executable.
        c.spoil(fixture);
        const auto beside = test_helpers::tree(fixture.app);
        EXPECT_EQ(fixture.apply(), 1);
        EXPECT_EQ(test_helpers::tree(fixture.app), beside);
        // Refused before the swap, the job ends as abandoned rather than rolled_back, yet the old
        // launcher is still started and the reason waits for it in take_update_failure.
        EXPECT_EQ(fixture.phase(), "abandoned");
        ASSERT_TRUE(fixture.wait_for_start("start old 1"));
        EXPECT_EQ(take_update_failure(fixture.updates), c.error);
    }
}

}  // namespace
}  // namespace korva::selfupdate
