// A crash at every step of the pack file transaction and of its recovery: afterwards recovery
// leaves the game directory exactly as it was before the transaction or exactly as the
// transaction meant it, with no working directory or temporary file behind, and running it
// again changes nothing.

#include <gtest/gtest.h>

#include <string>

#include "transaction_fixture.h"

namespace korva::core {
namespace {

using test_helpers::Ending;
using test_helpers::run_in_child;
using test_helpers::Step;
using test_helpers::TransactionFixture;
using test_helpers::Tree;
namespace fs = std::filesystem;

// "staged_file.before_rename" stops inside every atomic write (journal, backups, copies, state),
// with the temporary complete and not yet renamed.
const char* const APPLY_STEPS[] = {"apply.after_preparing", "apply.after_backup",       "apply.after_prepared",
                                   "apply.after_replace",   "apply.after_unlink",       "apply.after_state",
                                   "apply.after_committed", "staged_file.before_rename"};

const char* const RECOVER_STEPS[] = {"recover.after_restore", "recover.after_committed", "staged_file.before_rename"};

void expect_settled(const fs::path& root, const Tree& expected) {
    file_transaction::recover(root, test_helpers::SCOPE);
    EXPECT_EQ(test_helpers::snapshot(root), expected);
    file_transaction::recover(root, test_helpers::SCOPE);
    EXPECT_EQ(test_helpers::snapshot(root), expected) << "a second recovery changed the tree";
}

TEST(FileTransactionCrash, RecoveryAfterACrashAtAnyStepOfApplyFindsTheOldOrTheNewTree) {
    for (const bool state_exists : {true, false}) {
        for (const std::string step : APPLY_STEPS) {
            for (int occurrence = 1;; ++occurrence) {
                SCOPED_TRACE(step + " #" + std::to_string(occurrence) + (state_exists ? "" : ", no state before"));
                TransactionFixture fixture(state_exists);
                const Ending ending = run_in_child(step, occurrence, fixture, Step::apply);
                if (ending == Ending::finished) {
                    EXPECT_GT(occurrence, 1) << "the step is never reached";
                    break;
                }
                ASSERT_EQ(ending, Ending::stopped);
                // Only once "committed" is on disk may the new tree stand.
                expect_settled(fixture.root, step == "apply.after_committed" ? fixture.new_tree : fixture.old_tree);
            }
        }
    }
}

TEST(FileTransactionCrash, RecoveryInterruptedAtAnyStepConvergesWhenRunAgain) {
    struct Start {
        const char* step;
        int occurrence;
        bool rolls_back;
    };
    // Half the targets replaced (a rollback to finish), and a finished transaction to clear away.
    const Start starts[] = {{"apply.after_replace", 2, true}, {"apply.after_committed", 1, false}};
    for (const bool state_exists : {true, false}) {
        for (const Start& start : starts) {
            for (const std::string step : RECOVER_STEPS) {
                for (int occurrence = 1;; ++occurrence) {
                    SCOPED_TRACE(std::string(start.step) + ", then " + step + " #" + std::to_string(occurrence) +
                                 (state_exists ? "" : ", no state before"));
                    TransactionFixture fixture(state_exists);
                    ASSERT_EQ(run_in_child(start.step, start.occurrence, fixture, Step::apply), Ending::stopped);
                    const Ending ending = run_in_child(step, occurrence, fixture, Step::recover);
                    if (ending == Ending::finished) break;
                    ASSERT_EQ(ending, Ending::stopped);
                    expect_settled(fixture.root, start.rolls_back ? fixture.old_tree : fixture.new_tree);
                }
            }
        }
    }
}

}  // namespace
}  // namespace korva::core
