// The update helper killed at every step (a crash or a power cut), and then the next start of
// whatever executable stands at the launcher's path: the job settles with exactly the old or
// exactly the new executable in place, never neither and never a mix, the start after that
// settles nothing more (no loop), and the files beside the executable stay as they were.

#include <gtest/gtest.h>

#include "core/fault_point.h"
#include "job_fixture.h"

namespace korva::selfupdate {
namespace {

using test_helpers::JobFixture;

// Starts the launcher as a player would after the crash; waits for a handed-over helper to
// restart it, and answers the phase the job ended in.
std::string next_start(const JobFixture& fixture, const std::string& fault = {}) {
    EXPECT_EQ(JobFixture::run(fixture.target, {"--resume", fixture.updates.string()}, fault), 0);
    if (fixture.starts().back().starts_with("handed-over")) fixture.wait_for_start("start old 1");
    return fixture.phase();
}

void expect_settled(const JobFixture& fixture, const std::string& phase) {
    // A start clears away the folder of a complete job, and only of one that kept no backup
    // otherwise; every job here made one.
    if (phase == "complete" || phase == "cleared") {
        EXPECT_EQ(fixture.installed(), fixture.new_bytes);
    } else {
        EXPECT_TRUE(phase == "rolled_back" || phase == "pending") << phase;
        EXPECT_EQ(fixture.installed(), fixture.old_bytes);
    }
    // One more start finds nothing to do.
    const std::size_t before = fixture.starts().size();
    EXPECT_EQ(JobFixture::run(fixture.target, {"--resume", fixture.updates.string()}), 0);
    const auto lines = fixture.starts();
    ASSERT_EQ(lines.size(), before + 1);
    EXPECT_TRUE(lines.back().starts_with("start ") && lines.back().ends_with(" -")) << lines.back();
    fixture.expect_beside_untouched();
}

TEST(UpdateJobCrash, TheNextStartSettlesOnTheOldOrTheNewExecutable) {
    struct Step {
        const char* point;
        const char* new_tag;  // "crash": the new version never confirms, so the job rolls back
    };
    // "staged_file.before_rename" stops inside each write of the job file and the watermark.
    const Step steps[] = {
        {"job.after_backup", "new"},          {"job.after_prepared", "new"},   {"job.after_stage", "new"},
        {"job.after_replace", "new"},         {"job.after_committed", "new"},  {"job.after_complete", "new"},
        {"staged_file.before_rename", "new"}, {"job.after_rollback", "crash"}, {"staged_file.before_rename", "crash"}};
    for (const Step& step : steps) {
        for (int occurrence = 1;; ++occurrence) {
            SCOPED_TRACE(std::string(step.point) + " #" + std::to_string(occurrence) + " " + step.new_tag);
            JobFixture fixture(step.new_tag);
            fixture.write_pending_job();
            const int code = fixture.apply(std::string(step.point) + "#" + std::to_string(occurrence));
            if (code != core::FAULT_EXIT_STATUS) {
                EXPECT_GT(occurrence, 1) << "the step is never reached";
                break;
            }
            expect_settled(fixture, next_start(fixture));
        }
    }
}

TEST(UpdateJobCrash, ARecoveryCutShortIsFinishedByTheStartAfterIt) {
    JobFixture fixture;
    fixture.write_pending_job();
    ASSERT_EQ(fixture.apply("job.after_committed"), core::FAULT_EXIT_STATUS);
    // The helper this start hands over to is killed right after it put the old executable back.
    EXPECT_EQ(JobFixture::run(fixture.target, {"--resume", fixture.updates.string()}, "job.recover.after_restore"), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (fixture.installed() != fixture.old_bytes && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(fixture.phase(), "committed");
    expect_settled(fixture, next_start(fixture));
    EXPECT_EQ(fixture.phase(), "rolled_back");
}

}  // namespace
}  // namespace korva::selfupdate
