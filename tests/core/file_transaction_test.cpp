#include "core/file_transaction.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

#include <functional>
#include <string>

#include "core/environment.h"
#include "core/errors.h"
#include "core/path_text.h"
#include "support/links.h"
#include "transaction_fixture.h"

namespace korva::core {
namespace {

namespace fs = std::filesystem;
using test_helpers::Ending;
using test_helpers::expect_error;
using test_helpers::run_in_child;
using test_helpers::snapshot;
using test_helpers::Step;
using test_helpers::TransactionFixture;

TEST(FileTransaction, ReplacesDeletesAndWritesTheStateAsOneStep) {
    for (const bool state_exists : {true, false}) {
        SCOPED_TRACE(state_exists ? "state replaced" : "state created");
        TransactionFixture fixture(state_exists);
        fixture.stage("mods/new/c.jar", "in a new directory");
        fixture.new_tree["mods/new"] = "<dir>";
        fixture.apply();
        // options.txt, the game's settings file at the top, is among the replaced files.
        EXPECT_EQ(fixture.tree(), fixture.new_tree);
    }
}

TEST(FileTransaction, RefusalsBeforeTheJournalChangeNothing) {
    struct Case {
        const char* name;
        const char* message;
        std::function<void(TransactionFixture&)> change;
        const char* state = test_helpers::STATE;
        bool link = false;
    };
    const Case cases[] = {
        {"state file elsewhere", "Invalid state destination", {}, "config/pack.json"},
        {"staged file changed", "Staging hash mismatch",
         [](TransactionFixture& f) { test::write_text(f.staging / "mods/b.jar", "tampered"); }},
        {"replaced and removed", "Case-insensitive duplicate path",
         [](TransactionFixture& f) { f.removed.push_back("mods/A.jar"); }},
        {"release marker", "Path is outside managed roots",
         [](TransactionFixture& f) { f.stage("korva-rc-version.txt", "1.0"); }},
        // Folders and state files of a game directory that the fixture's scope does not name.
        {"replaced path outside the scope", "Path is outside managed roots",
         [](TransactionFixture& f) { f.stage("tacz/guns.json", "guns"); }},
        {"removed path outside the scope", "Path is outside managed roots",
         [](TransactionFixture& f) { f.removed.push_back("shaderpacks/old.zip"); }},
        {"state outside the scope", "Invalid state destination", {}, ".korva-launcher/korva-pack-manifest.json"},
        {"directory at a replaced path", "Transaction path is not a regular file",
         [](TransactionFixture& f) { fs::create_directories(f.root / "mods/b.jar"); }},
        {"directory as the state", "Transaction path is not a regular file",
         [](TransactionFixture& f) {
             fs::remove(f.root / test_helpers::STATE);
             fs::create_directories(f.root / test_helpers::STATE);
         }},
        {"removed path below a file", "Transaction path lies below a file",
         [](TransactionFixture& f) { f.removed.push_back("mods/keep.jar/inner.cfg"); }},
        {"link at a removed path", "Symlink/junction/reparse point is not allowed",
         [](TransactionFixture& f) { test::create_link(f.dir / "outside", f.root / "config/gone.cfg"); },
         test_helpers::STATE, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.link && !test::links_available()) continue;  // this system makes no links
        TransactionFixture fixture;
        if (c.change) c.change(fixture);
        const auto before = snapshot(fixture.dir.path());
        expect_error<ValueError>(
            [&] {
                file_transaction::apply(fixture.root, test_helpers::SCOPE, fixture.staging, fixture.records,
                                        fixture.removed, c.state, fixture.new_state);
            },
            c.message);
        EXPECT_EQ(snapshot(fixture.dir.path()), before);
    }
}

// A transaction without records still backs up what it deletes and the state; the state write
// fails here (the process may not write a file that large) and everything is put back.
TEST(FileTransaction, DeleteOnlyTransactionRollsBackWhenTheStateWriteFails) {
#ifdef _WIN32
    GTEST_SKIP() << "a full disk is simulated with a file size limit (setrlimit) in a forked child";
#else
    TransactionFixture fixture;
    fixture.records.clear();
    fixture.new_state = Json{{"version", 2}, {"padding", std::string(256 * 1024, 'x')}};
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{64 * 1024, 64 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        try {
            fixture.apply();
        } catch (const FileSystemError& error) {
            ::_exit(error.code() == EFBIG ? 0 : 2);
        } catch (...) {
            ::_exit(3);
        }
        ::_exit(1);
    }
    const std::optional<int> status = test::reap(child, std::chrono::seconds(60));
    ASSERT_TRUE(status && WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0) << "1: no error, 2: another OS error, 3: another kind of error";
    EXPECT_EQ(fixture.tree(), fixture.old_tree);

    fixture.new_state = Json{{"version", 2}};
    fixture.apply();
    auto expected = fixture.old_tree;
    expected.erase("config/c.cfg");
    expected[test_helpers::STATE] = "{\n  \"version\": 2\n}";
    EXPECT_EQ(fixture.tree(), expected);
#endif
}

// Recovery clears the temporaries of interrupted atomic writes in the directories the
// transaction touched, and nothing else: not a file of the pack that merely looks like one.
TEST(FileTransaction, RecoveryRemovesOnlyTheTemporariesTheTransactionLeft) {
    TransactionFixture fixture;
    fixture.stage("mods/copy-00000000000a.tmp", "a pack file");
    ASSERT_EQ(run_in_child("apply.after_committed", 1, fixture, Step::apply), Ending::stopped);
    const char* ours[] = {"mods/copy-0123456789ab.tmp", ".korva-launcher/pack.json0123456789ab.tmp"};
    std::vector<const char*> others = {"mods/copy-0123.tmp", "config/pack.json0123456789ab.tmp",
                                       "shaderpacks/copy-0123456789ab.tmp"};
#ifndef _WIN32
    // Windows names ignore case: there this is the temporary above.
    others.push_back("mods/copy-0123456789AB.tmp");
#endif
    for (const char* path : ours) test::write_text(fixture.root / path, "left behind");
    for (const char* path : others) {
        test::write_text(fixture.root / path, "not ours");
        fixture.new_tree[path] = "not ours";
    }
    fixture.new_tree["shaderpacks"] = "<dir>";
    fixture.recover();
    EXPECT_EQ(fixture.tree(), fixture.new_tree);
}

// Recovery holds the journal to the scope its caller gives, whatever scope apply ran in: a
// narrower one refuses before anything changes, and the right one then rolls back.
TEST(FileTransaction, RecoveryRefusesAJournalOutsideTheGivenScope) {
    TransactionFixture fixture;
    ASSERT_EQ(run_in_child("apply.after_replace", 1, fixture, Step::apply), Ending::stopped);
    const auto interrupted = fixture.tree();
    const std::string_view without_mods[] = {"options.txt", "config"};
    const std::string_view other_state[] = {".korva-launcher/korva-pack-manifest.json"};
    const file_transaction::Scope narrower[] = {{without_mods, test_helpers::STATES},
                                                {test_helpers::ROOTS, other_state}};
    for (const file_transaction::Scope& scope : narrower) {
        // A state path the scope does not name is an ordinary path, outside every root.
        expect_error<ValueError>([&] { file_transaction::recover(fixture.root, scope); },
                                 "Path is outside managed roots");
        EXPECT_EQ(fixture.tree(), interrupted);
    }
    fixture.recover();
    EXPECT_EQ(fixture.tree(), fixture.old_tree);
}

// At the largest inventory an archive allows, the journal is larger than an ordinary state
// file; recovery still reads it.
TEST(FileTransaction, RecoveryReadsTheJournalOfAFullSizeInventory) {
    TransactionFixture fixture;
    for (int i = 0; i < 50'000; ++i)
        fixture.removed.push_back("config/generated-settings/entry-" + std::to_string(i) + ".json");
    ASSERT_EQ(run_in_child("apply.after_prepared", 1, fixture, Step::apply), Ending::stopped);
    ASSERT_GT(fs::file_size(fixture.journal()), std::uintmax_t{4 * 1024 * 1024});
    fixture.recover();
    EXPECT_EQ(fixture.tree(), fixture.old_tree);
}

// An inventory whose journal could outgrow what recovery reads is refused before it is written.
TEST(FileTransaction, InventoryTooLargeForItsJournalIsRefused) {
    TransactionFixture fixture;
    std::string deep = "config";
    for (int level = 0; level < 9; ++level) deep += "/" + std::string(240, static_cast<char>('a' + level));
    for (int i = 0; i < 31'000; ++i) fixture.removed.push_back(deep + "/entry-" + std::to_string(i));
    const auto before = fixture.tree();
    expect_error<ValueError>([&] { fixture.apply(); }, "File transaction journal exceeds byte limit");
    EXPECT_EQ(fixture.tree(), before);
}

#ifdef _WIN32

// The child of the crash tests on Windows (transaction_fixture.h): runs the step it is handed,
// and nothing when it is not a child.
TEST(TransactionChild, RunsTheStepItIsHanded) {
    const std::optional<std::string> handed = env("KORVA_TRANSACTION_CHILD");
    if (!handed) GTEST_SKIP() << "runs only as the child of a crash test";
    const Json step = Json::parse(*handed);
    std::vector<file_transaction::Record> records;
    for (const Json& record : step.at("records")) records.push_back({record.at(0), record.at(1)});
    const fs::path root = path_from_utf8(step.at("root").get<std::string>());
    if (step.at("step") == "apply")
        file_transaction::apply(root, test_helpers::SCOPE, path_from_utf8(step.at("staging").get<std::string>()),
                                records, step.at("removed").get<std::vector<std::string>>(), test_helpers::STATE,
                                step.at("new_state"));
    else
        file_transaction::recover(root, test_helpers::SCOPE);
}

#endif

}  // namespace
}  // namespace korva::core
