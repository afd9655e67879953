// Crash safety of updates, shown rather than claimed: a child process updates a world from one
// release to the next and is stopped at every named step (and, for the file sync, at random
// moments); then a new updater recovers, and the world must be exactly the old release or the
// new one.

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "core/process.h"
#include "delivery/delivery_fixture.h"
#include "delivery/zip_fixtures.h"

namespace korva::delivery {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing_support::DeliveryTest;
using testing_support::files_below;

// Exit code that marks a child stopped at its armed point: run_child reports no failure only for
// this code or 0, and stop_at_every reads any other return as the point having been run past.
constexpr int FAULT_EXIT = 86;

// Builds content of exactly size bytes by repeating the seed followed by the length so far and a
// newline, then cutting. For example, sized("old ", 10) appends "old 0\n" (6 chars), then "old
// 6\n" (12 chars), and returns the first 10 chars, "old 0\nold ".
std::string sized(const std::string& seed, std::size_t size) {
    std::string out;
    while (out.size() < size) out += seed + std::to_string(out.size()) + "\n";
    return out.substr(0, size);
}

// A world on the old release, the new release published, and the tree each leaves.
class Campaign : public DeliveryTest {
protected:
    // The order matters. The game is installed on the old release and snapshotted before the new
    // release is published. The new tree is then taken from an updated copy, so game itself stays
    // on the old release and every world copied from it starts there. The final ASSERT_NE makes
    // sure the two trees differ, since otherwise any outcome would pass as "old".
    void prepare(const std::function<void()>& publish_old, const std::function<void()>& publish_new) {
        add_player_files();
        publish_old();
        update();
        old_tree = files_below(game, ".korva-launcher");
        old_version = pack_json()["version"];
        publish_new();
        const fs::path reference = copy_of_game("reference");
        // Updates the reference copy only; game is left untouched.
        updater(reference).update_if_needed(server.manifest_url());
        new_tree = files_below(reference, ".korva-launcher");
        new_version = core::parse_json(test::read_text(reference / ".korva-launcher/pack.json"))["version"];
        ASSERT_NE(old_tree, new_tree);
    }

    // Arms each point at each of its occurrences in turn, until the child runs past it.
    void stop_at_every(std::initializer_list<const char*> points) {
        // Tries each occurrence of each point, up to the 99th.
        for (const char* point : points) {
            for (int occurrence = 1; occurrence < 100; ++occurrence) {
                // The armed value "point#n" names the nth time the point is reached, for example
                // "sync.after_replace#2".
                const std::string armed = std::string(point) + "#" + std::to_string(occurrence);
                // A fresh copy of the old-release game for every attempt, so one stopped run never
                // affects the next.
                const fs::path world = copy_of_game("world");
                // Any other code, including the -1 from a timeout, means this occurrence was never
                // reached. Failing at occurrence 1 therefore means the point was never hit at all.
                if (run_child(world, armed) != FAULT_EXIT) {
                    EXPECT_GT(occurrence, 1) << point << " was never reached";
                    break;
                }
                expect_old_or_new(world, armed);
                // Stops at the first failing moment rather than piling up follow-on failures.
                if (HasFailure()) return;
            }
        }
    }

    fs::path copy_of_game(const std::string& name) {
        const fs::path copy = dir / name;
        fs::remove_all(copy);
        fs::copy(game, copy, fs::copy_options::recursive);
        return copy;
    }

    core::Process start_child(const fs::path& world, const std::string& fault_point) {
        // The child gets its binary, world, manifest URL and CA file, and then each pinned
        // transport host as "host=address".
        std::vector<std::string> args{KORVA_SYNC_CHILD, world.string(), server.manifest_url(),
                                      bench.ca_file().string()};
        for (const auto& [host, address] : bench.transport().pins) args.push_back(host + "=" + address);
        core::ProcessOptions options;
        options.output = core::Output::file;
        options.output_file = dir / "child.log";
        // When no point is given, the variable is removed rather than just left unset, so a value
        // inherited from the test's own environment cannot arm a stop in the timing and random
        // runs.
        if (!fault_point.empty())
            options.environment["KORVA_FAULT_POINT"] = fault_point;
        else
            options.remove_environment.push_back("KORVA_FAULT_POINT");
        return core::Process::start(args, options);
    }

    // Waits up to 60 s for the child. On timeout it kills the whole process tree and reaps it
    // before recording the failure, so no child lives on into the next attempt. Unexpected exit
    // codes add a failure that includes child.log, but the code is still returned to the caller.
    int run_child(const fs::path& world, const std::string& fault_point) {
        core::Process child = start_child(world, fault_point);
        std::optional<int> code = child.wait_for(60s);
        if (!code) {
            child.kill_tree();
            child.wait();
            ADD_FAILURE() << "child still running at " << fault_point;
            return -1;
        }
        if (*code != 0 && *code != FAULT_EXIT)
            ADD_FAILURE() << fault_point << ": child failed with " << *code << ": "
                          << test::read_text(dir / "child.log");
        return *code;
    }

    // What a new updater finds after the crash: the old release or the new one, whole, with a
    // pack state that says which, no journal and no busy state; and nothing stands in the way of
    // the next update.
    void expect_old_or_new(const fs::path& world, const std::string& moment) {
        SCOPED_TRACE(moment);
        // The updater is built before the tree is read, so whatever it does on opening the world
        // is part of what gets compared.
        ModpackUpdater recovered = updater(world);
        const auto tree = files_below(world, ".korva-launcher");
        const core::Json state = core::parse_json(test::read_text(world / ".korva-launcher/pack.json"));
        // A world that is not exactly the old tree must be exactly the new one; any mix of the two
        // fails the comparison on the next branch.
        if (tree == old_tree) {
            EXPECT_EQ(state["version"], old_version);
        } else {
            EXPECT_EQ(tree, new_tree);
            EXPECT_EQ(state["version"], new_version);
        }
        // Checks that every managed file the recorded pack state lists is present and unchanged.
        const AuditReport audit = recovered.audit_managed_files();
        EXPECT_TRUE(audit.missing.empty() && audit.changed.empty());
        // Neither the update journal nor the file transaction may survive recovery.
        EXPECT_FALSE(fs::exists(world / ".korva-launcher/update-transaction.json"));
        EXPECT_FALSE(fs::exists(world / ".korva-launcher/file-transaction"));
        const InstallState shown = recovered.delivery_snapshot().state;
        // FAILED is allowed alongside READY, since a stopped update may leave the world on the old
        // release.
        EXPECT_TRUE(shown == InstallState::READY || shown == InstallState::FAILED) << state_name(shown);

        // A normal update must then finish the job, which shows that recovery left nothing
        // blocking it.
        recovered.update_if_needed(server.manifest_url());
        EXPECT_EQ(files_below(world, ".korva-launcher"), new_tree);
        // Nothing a stopped step was working on stays behind: no staging, no partial download.
        for (const auto& entry : fs::directory_iterator(world / ".korva-launcher")) {
            const std::string name = entry.path().filename().string();
            EXPECT_FALSE(name.starts_with("korva-update-") || name.ends_with(".part")) << entry.path();
        }
    }

    // Set by prepare and compared whole against each recovered world.
    std::map<std::string, std::string> old_tree;
    std::map<std::string, std::string> new_tree;
    core::Json old_version;
    core::Json new_version;
};

// The file form: files replaced, added, removed, respelled in other letter case, and an optional
// group set aside.
class KillCampaign : public Campaign {
protected:
    // From 1.0 to 2.0: change.jar grows from 200 KiB to 300 KiB, the config changes, gone.jar is
    // dropped, Respelled.jar changes only in letter case, and added.jar is new. The shaders group
    // stays published, but its file is set aside.
    void SetUp() override {
        const test::PackEntry shader{"shaderpacks/s.zip", "shader", "optional"};
        const core::Json groups = {
            {"optionalMods", {{{"id", "shaders"}, {"defaultEnabled", true}, {"files", {"shaderpacks/s.zip"}}}}}};
        prepare(
            [&] {
                server.publish("1.0",
                               {{"mods/keep.jar", "keep"},
                                {"mods/change.jar", sized("old ", 200 * 1024)},
                                {"mods/gone.jar", "gone"},
                                {"mods/Respelled.jar", "respelled"},
                                {"config/change.toml", "x = 1"},
                                shader},
                               groups);
            },
            [&] {
                // Switched off on game before 2.0 is published. Both the reference copy and every
                // world inherit this choice, so their new trees omit shaderpacks/s.zip.
                updater().set_optional_enabled("shaders", false);
                server.publish("2.0",
                               {{"mods/keep.jar", "keep"},
                                {"mods/change.jar", sized("new ", 300 * 1024)},
                                {"config/change.toml", "x = 2"},
                                {"mods/respelled.jar", "respelled"},
                                {"mods/added.jar", sized("added ", 100 * 1024)},
                                shader},
                               groups);
            });
    }
};

// The archive form, through the pack file transaction.
class ArchiveKillCampaign : public Campaign {
protected:
    // From release 1 to release 2: a.jar grows from 100 KiB to 150 KiB, b.jar is absent, d.jar is
    // new, and c.cfg stays the same.
    void SetUp() override {
        prepare(
            [&] {
                server.publish_archive(
                    "1", testing_support::zip_archive(
                             {{"mods/a.jar", sized("a1 ", 100 * 1024)}, {"mods/b.jar", "b1"}, {"config/c.cfg", "c1"}}));
            },
            [&] {
                server.publish_archive("2", testing_support::zip_archive({{"mods/a.jar", sized("a2 ", 150 * 1024)},
                                                                          {"mods/d.jar", "d2"},
                                                                          {"config/c.cfg", "c1"},
                                                                          {".vivuzuvi-delete.txt", "mods/b.jar"}}));
            });
    }
};

TEST_F(KillCampaign, EveryNamedStepLeavesTheOldReleaseOrTheNew) {
    stop_at_every({"sync.after_download", "sync.after_journal", "sync.after_prepare", "sync.after_replace",
                   "sync.after_remove", "sync.after_state", "sync.after_commit", "staged_file.before_rename"});
}

TEST_F(ArchiveKillCampaign, EveryNamedStepLeavesTheOldReleaseOrTheNew) {
    stop_at_every({"archive.after_download", "archive.after_unpack", "apply.after_preparing", "apply.after_backup",
                   "apply.after_prepared", "apply.after_replace", "apply.after_unlink", "apply.after_state",
                   "apply.after_committed", "staged_file.before_rename"});
}

// Each attempt stops a sync at its second sync.after_remove and then runs a second child with the
// nth recovery stop armed. It ends once that child no longer stops there (recovery ran through),
// after that world has been checked too.
TEST_F(KillCampaign, AStopDuringRecoveryIsRecoveredAgain) {
    for (int occurrence = 1; occurrence < 20; ++occurrence) {
        const fs::path world = copy_of_game("world");
        ASSERT_EQ(run_child(world, "sync.after_remove#2"), FAULT_EXIT);
        const std::string armed = "sync_recovery.after_restore#" + std::to_string(occurrence);
        const int code = run_child(world, armed);
        expect_old_or_new(world, armed);
        if (code != FAULT_EXIT || HasFailure()) return;
    }
}

TEST_F(KillCampaign, RandomMomentsLeaveTheOldReleaseOrTheNew) {
    const fs::path timing = copy_of_game("timing");
    const auto started = Clock::now();
    ASSERT_EQ(run_child(timing, ""), 0);
    // The length of one uninterrupted update, which sets the range for the random kill delays.
    const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started);

    // The seed goes into the trace so a failing run can be repeated.
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    for (int run = 0; run < 16; ++run) {
        const fs::path world = copy_of_game("world");
        core::Process child = start_child(world, "");
        // The delay is drawn from [0, whole). It counts from process start, so some kills land
        // before the child has done any work.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % whole.count()));
        // A hard kill with no fault point armed, unlike the named-step tests.
        child.kill_tree();
        child.wait();
        expect_old_or_new(world, "random stop " + std::to_string(run));
        if (HasFailure()) return;
    }
}

}  // namespace
}  // namespace korva::delivery
