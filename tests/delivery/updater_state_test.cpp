// The delivery state the windows read: the offline rule when the service is down, manifests
// without a release, states left behind by a crash, and a second update of the same world.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/errors.h"
#include "core/update_lock.h"
#include "delivery/delivery_fixture.h"

namespace korva::delivery {
namespace {

namespace fs = std::filesystem;
using core::Json;
using test::error_of;
using testing_support::DeliveryTest;

// Fixture for reading the stored delivery state: it can stop the manifest host, run updates on a
// new thread and write state files directly.
class UpdaterState : public DeliveryTest {
protected:
    void stop_manifest_host() {
        httplib::Server& host = server.manifest_host().server();
        // A stop before the listening loop has begun would be lost.
        for (int i = 0; i < 5000 && !host.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Polls up to 5000 times at 1 ms for the host to be listening before stopping it.
        host.stop();
    }
    // Connections are kept per thread; a fresh thread has none to the stopped host left open,
    // as after a restart of the launcher.
    void update_on_fresh_thread(const fs::path& where = {}) {
        // An exception thrown on the worker thread is carried out and rethrown here, so error_of
        // in the test thread sees it.
        std::exception_ptr failure;
        std::thread([&] {
            try {
                // An empty `where` means the fixture's own game directory.
                updater(where.empty() ? game : where).update_if_needed(server.manifest_url());
            } catch (...) {
                failure = std::current_exception();
            }
        }).join();
        if (failure) std::rethrow_exception(failure);
    }

    void store(const Json& snapshot) {
        test::write_text(game / ".korva-launcher/delivery-state.json", snapshot.dump());
    }
    // A stored snapshot with 5 of 10 bytes done, for one state and operation id.
    Json stored_state(const std::string& state, const std::string& operation = "op-1") {
        return {{"state", state},          {"operation_id", operation},
                {"instance_id", "world"},  {"current_file", "mods/a.jar"},
                {"bytes_done", 5},         {"bytes_total", 10},
                {"error_kind", ""},        {"error", ""},
                {"updated_at", 1700000000}};
    }
};

TEST_F(UpdaterState, UnreachableServiceFallsBackToTheLastVerifiedFileSync) {
    server.publish("1.0", {{"mods/a.jar", "a"}});
    update();
    stop_manifest_host();

    // Only that a UrlError is thrown is checked, not its text.
    EXPECT_NE(error_of<UrlError>([&] { update_on_fresh_thread(); }), "no error");
    // The earlier verified install keeps the state READY despite the failed check.
    EXPECT_EQ(snapshot().state, InstallState::READY);
    EXPECT_TRUE(updater().can_launch_offline());

    // A changed file ends the offline rule.
    test::write_text(game / "mods/a.jar", "changed");
    EXPECT_FALSE(updater().can_launch_offline());

    // Never installed: FAILED, and the kind says why.
    const fs::path fresh = dir / "fresh";
    EXPECT_NE(error_of<UrlError>([&] { update_on_fresh_thread(fresh); }), "no error");
    // The fresh directory never had an install, so the failure is recorded as FAILED.
    const InstallSnapshot failed = updater(fresh).delivery_snapshot();
    EXPECT_EQ(failed.state, InstallState::FAILED);
    EXPECT_EQ(failed.error_kind, "network");
}

TEST_F(UpdaterState, DamagedStateDoesNotReplaceTheNetworkError) {
    stop_manifest_host();
    // pack.json holds an array where an object is expected; the network error must still be what
    // is stored.
    test::write_text(game / ".korva-launcher/pack.json", "[]");
    const std::string message = error_of<UrlError>([&] { update_on_fresh_thread(); });
    const InstallSnapshot stored = snapshot();
    EXPECT_EQ(stored.state, InstallState::FAILED);
    EXPECT_EQ(stored.error_kind, "network");
    // The stored error text is the same message the update threw.
    EXPECT_EQ(stored.error, message);
}

TEST_F(UpdaterState, ManifestWithoutReleaseLeavesNoBusyState) {
    // An empty manifest object has no release: update returns false, the state is FAILED and no
    // mods directory is made.
    server.set_manifest(Json::object());
    EXPECT_FALSE(update());
    EXPECT_EQ(snapshot().state, InstallState::FAILED);
    EXPECT_FALSE(fs::exists(game / "mods"));

    server.publish("1.0", {{"mods/a.jar", "a"}});
    update();
    // Once 1.0 is installed, a manifest without a release leaves the state READY and the file
    // untouched.
    server.set_manifest(Json::object());
    EXPECT_FALSE(update());
    EXPECT_EQ(snapshot().state, InstallState::READY);
    EXPECT_EQ(test::read_text(game / "mods/a.jar"), "a");
}

TEST_F(UpdaterState, StatesLeftByACrashReadAsWhatIsInstalled) {
    const char* working[] = {"CHECKING", "PREPARING", "DOWNLOADING", "VERIFYING", "RUNNING"};
    for (const char* state : working) {
        // With nothing installed and no lock held, a working state left behind reads as
        // NOT_INSTALLED.
        store(stored_state(state));
        EXPECT_EQ(snapshot().state, InstallState::NOT_INSTALLED) << state;
    }
    server.publish("1.0", {{"mods/a.jar", "a"}});
    update();
    for (const char* state : working) {
        store(stored_state(state));
        const InstallSnapshot read = snapshot();
        // After an install the state reads READY, while the stored bytes_total of 10 is still
        // reported.
        EXPECT_EQ(read.state, InstallState::READY) << state;
        EXPECT_EQ(read.bytes_total, 10);
        // While an update holds the lock the stored state is the live one.
        const core::UpdateLock busy(game / ".korva-launcher");
        EXPECT_EQ(snapshot().state, *state_from_name(state)) << state;
    }

    // Applying is over once its journal is gone (made before the journal: making an updater
    // would roll the journal back).
    const ModpackUpdater reader = updater();
    store(stored_state("APPLYING"));
    // APPLYING with no journal reads READY; the same stored state reads APPLYING once a journal
    // file exists.
    EXPECT_EQ(reader.delivery_snapshot().state, InstallState::READY);
    test::write_text(game / ".korva-launcher/update-transaction.json", "{}");
    EXPECT_EQ(reader.delivery_snapshot().state, InstallState::APPLYING);
    fs::remove(game / ".korva-launcher/update-transaction.json");

    for (const std::string& damaged : {stored_state("SLEEPING").dump(), std::string("{not json"),
                                       Json({{"state", "READY"}, {"bytes_done", "many"}}).dump()}) {
        // An unknown state name, text that is not JSON and a bytes_done of the wrong type each
        // read as an empty snapshot carrying only the instance id.
        test::write_text(game / ".korva-launcher/delivery-state.json", damaged);
        const InstallSnapshot read = snapshot();
        InstallSnapshot none;
        none.instance_id = "world";
        EXPECT_EQ(read, none) << damaged;
    }
}

TEST_F(UpdaterState, InterruptedDownloadKeepsItsOperationId) {
    store(stored_state("DOWNLOADING", "5a1d0c6e-0000-4000-8000-000000000001"));
    // An interrupted DOWNLOADING state keeps its operation id, so a resumed download continues the
    // same operation.
    EXPECT_EQ(updater().operation_id(), "5a1d0c6e-0000-4000-8000-000000000001");
    store(stored_state("FAILED", "5a1d0c6e-0000-4000-8000-000000000001"));
    const std::string fresh = updater().operation_id();
    EXPECT_NE(fresh, "5a1d0c6e-0000-4000-8000-000000000001");
    EXPECT_EQ(fresh.size(), 36u);
    // A FAILED state gets a new id: 36 characters with '4' at index 14, the version digit of a
    // canonical random UUID.
    EXPECT_EQ(fresh[14], '4');
}

TEST_F(UpdaterState, SecondUpdateOfTheSameWorldFailsAtOnceAndLeavesTheStateAlone) {
    server.publish("1.0", {{"mods/a.jar", "a"}});
    update();
    ModpackUpdater running = updater();
    // mark_running sets RUNNING, and the held lock makes a second update fail at once with this
    // message.
    running.mark_running(true);
    const core::UpdateLock busy(game / ".korva-launcher");
    EXPECT_EQ(error_of<RuntimeError>([&] { update(); }), "Другая операция обновления уже выполняется");
    EXPECT_EQ(snapshot().state, InstallState::RUNNING);
    // Clearing the running mark returns READY, the state of the installed release.
    EXPECT_EQ(running.mark_running(false).state, InstallState::READY);
}

TEST_F(UpdaterState, ReadingTheStateNeverMakesAnUpdateFailToStart) {
    store(stored_state("CHECKING"));  // a state that makes the snapshot look at the lock
    ModpackUpdater watcher = updater();
    std::atomic<bool> done = false;
    // Reads the snapshot in a tight loop; a CHECKING state makes each read look at the lock.
    std::thread window([&] {
        while (!done) watcher.delivery_snapshot();
    });
    int refused = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    // Takes and releases the lock repeatedly for 1.5 s while the reader runs; any RuntimeError
    // counts as a refused update, and none may occur.
    while (std::chrono::steady_clock::now() < until) {
        try {
            const core::UpdateLock update(game / ".korva-launcher");
        } catch (const RuntimeError&) {
            ++refused;
        }
    }
    done = true;
    window.join();
    EXPECT_EQ(refused, 0);
}

}  // namespace
}  // namespace korva::delivery
