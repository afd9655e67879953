// The update switches read before any window, and the core way in's smoke test.

#include "entry/update_switches.h"

#include <gtest/gtest.h>

#include "core/errors.h"
#include "entry/core_entry.h"
#include "selfupdate/packaged.h"
#include "support/temp_dir.h"

namespace korva::entry {
namespace {

namespace fs = std::filesystem;

// checked_operation must accept only a folder that sits directly in the updates root and is not a
// link, and switch_value must tell a switch with no value apart from an absent one.
TEST(UpdateSwitches, TheOperationLiesDirectlyInTheUpdatesFolderWithNoLinkOnTheWay) {
    test::TempDir dir;
    const fs::path root = dir / "updates";
    fs::create_directories(root / "release-a" / "deeper");
    fs::create_directories(dir / "elsewhere");
    // The link's name looks like an ordinary release folder, so the link itself is the only reason
    // left to refuse it.
    fs::create_directory_symlink(dir / "elsewhere", root / "release-link");

    EXPECT_EQ(checked_operation(root, (root / "release-a").string()), root / "release-a");
    struct Refused {
        fs::path operation;
        const char* message;
    };
    // A null message means only that some std::exception is thrown; its text is not compared.
    for (const Refused& refused :
         {Refused{root / "release-a" / "deeper", "Неверная папка операции обновления"},
          Refused{dir / "elsewhere", "Неверная папка операции обновления"},
          Refused{root, "Неверная папка операции обновления"}, Refused{root / "release-link", nullptr}}) {
        try {
            checked_operation(root, refused.operation.string());
            // Reached only when checked_operation returned normally, so any refused path that
            // slips through is reported by name.
            ADD_FAILURE() << refused.operation << " was accepted";
        } catch (const std::exception& error) {
            if (refused.message) {
                EXPECT_STREQ(error.what(), refused.message) << refused.operation;
            }
        }
    }
    // A switch given as the last argument, with no value after it, throws ValueError, while a
    // switch that is absent gives nullopt.
    EXPECT_THROW(switch_value({"korva-launcher", "--apply-update"}, "--apply-update", "missing"), ValueError);
    EXPECT_EQ(switch_value({"korva-launcher"}, "--apply-update", "missing"), std::nullopt);
}

// write_health_marker writes "ready" only to a file named exactly "healthy" inside the updates
// root; a near name or a folder outside the root is refused.
TEST(UpdateSwitches, TheHealthMarkerIsAFileNamedHealthyUnderTheUpdatesFolder) {
    test::TempDir dir;
    const fs::path root = dir / "updates";
    fs::create_directories(root / "release-a");
    write_health_marker(root, (root / "release-a" / "healthy").string());
    EXPECT_EQ(test::read_text(root / "release-a" / "healthy"), "ready");

    for (const fs::path& wrong : {root / "release-a" / "healthy.txt", dir / "healthy"}) {
        try {
            write_health_marker(root, wrong.string());
            ADD_FAILURE() << wrong << " was accepted";
        } catch (const ValueError& error) {
            EXPECT_STREQ(error.what(), "Неверный marker обновления");
        }
        // Checked whether or not the call threw, so a refusal must come before anything is
        // written.
        EXPECT_FALSE(fs::exists(wrong));
    }
}

// On a bad marker path confirm_update_health prints the error to stderr and returns exit code 1;
// without the switch it returns nullopt, so the start goes on.
TEST(UpdateSwitches, AWrongHealthMarkerEndsTheStartWithOneAndWritesNothing) {
    test::TempDir dir;
    testing::internal::CaptureStderr();
    EXPECT_EQ(confirm_update_health({"korva-launcher", "--update-health", (dir / "healthy").string()}), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Неверный marker обновления"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "healthy"));
    EXPECT_EQ(confirm_update_health({"korva-launcher"}), std::nullopt);
}

TEST(CoreEntry, SmokeTestShowsTheIconAndTouchesNoUpdatesFolder) {
    std::vector<std::string> args{"korva-launcher", "--core", "--smoke-test"};
    std::vector<char*> argv;
    // data() gives the mutable char* that argv needs, valid while args lives; the trailing nullptr
    // matches a C main's argv.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    EXPECT_EQ(core_main(static_cast<int>(args.size()), argv.data()), 0);
    EXPECT_FALSE(fs::exists(selfupdate::updates_dir()));
}

}  // namespace
}  // namespace korva::entry
