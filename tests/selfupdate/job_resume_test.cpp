// What a start of the launcher does with a job cut short, before it would hand over to the
// helper: settles in place what needs no undoing, refuses what must not be undone automatically,
// steps aside while an update is at work, and clears away operation folders of finished jobs.

#include <gtest/gtest.h>

#include "core/errors.h"
#include "core/update_lock.h"
#include "job_fixture.h"
#include "selfupdate/job.h"
#include "support/error_text.h"

namespace korva::selfupdate {
namespace {

using test_helpers::JobFixture;
namespace fs = std::filesystem;

// A job cut short in "prepared", its backup made; `target` is what now stands at the path.
void interrupt(JobFixture& fixture, const std::string& target) {
    // Starting from the pending job keeps its target, digest and parent fields; only the phase and
    // the backup are added on top.
    fixture.write_pending_job();
    core::Json job = fixture.job();
    job["phase"] = "prepared";
    test::write_text(fixture.operation / "job.json", job.dump());
    test::write_text(fixture.operation / "original.exe", fixture.old_bytes);
    // What stands at the target is chosen per test: the old bytes, the new ones, or something
    // foreign.
    test::write_text(fixture.target, target);
}

TEST(UpdateResume, SettlesInPlaceWhatNeedsNoHelper) {
    struct Case {
        const char* name;
        bool old_in_place;
        const char* phase;
        std::optional<std::string> failure;
    };
    const Case cases[] = {
        {"the old executable is already back", true, "rolled_back", std::nullopt},
        {"another installer replaced it", false, "abandoned",
         "EXE изменён другой операцией; восстановление остановлено"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobFixture fixture;
        // Old bytes in place settle as rolled_back with no message; foreign bytes settle as
        // abandoned with a message; in neither case is the executable rewritten, and resume
        // answers false both times.
        interrupt(fixture, c.old_in_place ? fixture.old_bytes : "reinstalled by hand");
        const std::string before = fixture.installed();
        EXPECT_FALSE(resume_interrupted_update(fixture.target, fixture.updates));
        EXPECT_EQ(fixture.phase(), c.phase);
        EXPECT_EQ(fixture.installed(), before);
        EXPECT_EQ(take_update_failure(fixture.updates), c.failure);
        // Settled once: the next start neither fails nor loops.
        EXPECT_FALSE(resume_interrupted_update(fixture.target, fixture.updates));
    }
}

// Either file overwritten with "damaged" makes resume throw, and the checks after it show nothing
// changed first: the phase is still prepared and the new executable still stands.
TEST(UpdateResume, RefusesToRestoreFromADamagedBackupOrHelper) {
    const std::pair<const char*, const char*> cases[] = {
        {"original.exe", "Backup повреждён; исходный EXE не изменён"},
        {"helper.exe", "Recovery helper повреждён; используйте проверенный установщик"},
    };
    for (const auto& [file, error] : cases) {
        SCOPED_TRACE(file);
        JobFixture fixture;
        interrupt(fixture, fixture.new_bytes);
        test::write_text(fixture.operation / file, "damaged");
        EXPECT_EQ(test::value_error_of([&] { resume_interrupted_update(fixture.target, fixture.updates); }), error);
        EXPECT_EQ(fixture.phase(), "prepared");
        EXPECT_EQ(fixture.installed(), fixture.new_bytes);
    }
}

// The error recorded in job.json is handed to the player once through take_update_failure and
// removed from the job, while the phase stays prepared.
TEST(UpdateResume, LeavesAJobWhoseHelperFailedUntilThePlayerWasTold) {
    JobFixture fixture;
    interrupt(fixture, fixture.new_bytes);
    core::Json job = fixture.job();
    job["error"] = "Не удалось проверить восстановленный EXE";
    test::write_text(fixture.operation / "job.json", job.dump());
    EXPECT_FALSE(resume_interrupted_update(fixture.target, fixture.updates));
    EXPECT_EQ(fixture.phase(), "prepared");
    EXPECT_EQ(take_update_failure(fixture.updates), "Не удалось проверить восстановленный EXE");
    EXPECT_FALSE(fixture.job().contains("error"));
}

TEST(UpdateResume, StepsAsideWhileAnUpdateHoldsTheLock) {
    JobFixture fixture;
    interrupt(fixture, fixture.old_bytes);
    // The test itself holds the lock; resume must return false without touching the job instead of
    // waiting for the lock or failing.
    const core::UpdateLock busy(fixture.updates);
    EXPECT_FALSE(resume_interrupted_update(fixture.target, fixture.updates));
    EXPECT_EQ(fixture.phase(), "prepared");
}

// The target names a path that does not exist, so these jobs only exercise the clearing of
// operation folders; `written` becomes job.json's modification time.
void write_job(const fs::path& operation, const std::string& phase, bool backup,
               fs::file_time_type written = fs::file_time_type::clock::now(), bool failure = false) {
    core::Json job{{"phase", phase}, {"target", "/nowhere/KORVA.exe"}, {"existed_before", true}};
    if (failure) job["error"] = "shown at the next start";
    test::write_text(operation / "job.json", job.dump());
    if (backup) test::write_text(operation / "original.exe", "old");
    // Set after writing, since writing the file stamps it with the current time.
    fs::last_write_time(operation / "job.json", written);
}

TEST(UpdateResume, ClearsAwayFinishedOperationsButKeepsWhatRecoveryMayNeed) {
    JobFixture fixture;
    const fs::path& u = fixture.updates;
    const auto now = fs::file_time_type::clock::now();
    const auto hour = std::chrono::hours(1);
    write_job(u / "release-complete", "complete", true, now - hour);
    write_job(u / "release-rolled-back-before", "rolled_back", true, now - 2 * hour);
    write_job(u / "release-rolled-back-after", "rolled_back", true, now);
    write_job(u / "release-abandoned-empty", "abandoned", false);
    write_job(u / "release-failed-unshown", "abandoned", false, now, true);
    write_job(u / "release-pending", "pending", true);
    write_job(u / "release-prepared-elsewhere", "prepared", true);
    // A partial download with no job file at all.
    test::write_text(u / "release-download" / "payload.part", "partial");  // a download cut short

    // The clearing happens within this single call, which still answers false.
    EXPECT_FALSE(resume_interrupted_update(fixture.target, fixture.updates));
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(u))
        if (entry.is_directory()) left.insert(entry.path().filename().string());
    // Of the rolled_back jobs only the one written two hours ago is cleared, so age decides there;
    // the abandoned job with an unshown error stays while the plain one goes, and the complete job
    // goes despite its backup; pending and prepared jobs stay, the partial download goes, and the
    // fixture's own operation folder stays.
    EXPECT_EQ(left, (std::set<std::string>{"release-5f0c2a9d41b7", "release-rolled-back-after",
                                           "release-failed-unshown", "release-pending", "release-prepared-elsewhere"}));
}

TEST(UpdateResume, RefusesMoreThanAHundredOperationsLeftAfterClearing) {
    JobFixture fixture;
    // A hundred complete folders do not trip the limit, because they are cleared before the count
    // is taken.
    for (int i = 0; i < 100; ++i) write_job(fixture.updates / ("release-done-" + std::to_string(i)), "complete", true);
    EXPECT_FALSE(resume_interrupted_update(fixture.target, fixture.updates));
    // A hundred pending folders must be kept, so they survive clearing alongside the fixture's own
    // operation folder, and this time the call throws.
    for (int i = 0; i < 100; ++i) write_job(fixture.updates / ("release-open-" + std::to_string(i)), "pending", false);
    EXPECT_EQ(test::value_error_of([&] { resume_interrupted_update(fixture.target, fixture.updates); }),
              "Слишком много незавершённых операций; требуется ручная проверка");
}

}  // namespace
}  // namespace korva::selfupdate
