// What a start of the launcher acting as the packaged executable does before its window: a
// failure the update helper recorded is shown once, and a busy update lock never stops it.

#include "entry/startup_recovery.h"

#include <gtest/gtest.h>

#include "core/json.h"
#include "core/update_lock.h"
#include "selfupdate/job_file.h"
#include "selfupdate/packaged.h"
#include "support/release_signer.h"
#include "support/temp_dir.h"
#include "ui/scripted_prompter.h"

namespace korva::entry {
namespace {

namespace fs = std::filesystem;

TEST(StartupRecovery, AFailureTheHelperRecordedIsShownOnceAndABusyLockIsNoFailure) {
    test::trust_release_signer(true);
    ASSERT_TRUE(selfupdate::can_hand_over());
    const fs::path operation = selfupdate::updates_dir() / "release-a";
    fs::create_directories(operation);
    test::write_text(operation / "job.json",
                     core::Json{{"target", (fs::temp_directory_path() / "KORVA-Launcher.exe").string()},
                                {"source", "KORVA-Launcher-9.0.0.exe"},
                                {"old_sha256", std::string(64, 'a')},
                                {"parent_pid", 1},
                                {"phase", "pending"},
                                {"existed_before", true}}
                         .dump());
    selfupdate::record_failure(operation, "Лаунчер не завершился; обновление не применено");

    test::ScriptedPrompter prompter;
    {
        // Another launcher checking for a release holds the lock: the start goes on, and the
        // failure waits for a start that can read it.
        const core::UpdateLock busy(selfupdate::updates_dir());
        EXPECT_EQ(recover_at_start({"korva-launcher"}, prompter), std::nullopt);
        EXPECT_TRUE(prompter.messages.empty());
    }
    EXPECT_EQ(recover_at_start({"korva-launcher"}, prompter), std::nullopt);
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].title, "Обновление KORVA Launcher");
    EXPECT_EQ(prompter.messages[0].text, "Обновление не установлено: Лаунчер не завершился; обновление не применено");
    EXPECT_EQ(recover_at_start({"korva-launcher"}, prompter), std::nullopt);
    EXPECT_EQ(prompter.messages.size(), 1u);
}

}  // namespace
}  // namespace korva::entry
