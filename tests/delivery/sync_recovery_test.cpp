// Recovery of an interrupted file sync from journals as a crash, an older launcher or damage
// leaves them: what can be rolled back is, exactly; what cannot blocks every update and
// changes nothing.

#include <gtest/gtest.h>

#include "core/errors.h"
#include "core/hasher.h"
#include "delivery/delivery_fixture.h"

namespace korva::delivery {
namespace {

namespace fs = std::filesystem;
using core::Json;
using test::error_of;
using testing_support::DeliveryTest;

// Fixture that writes update journals, backups and pack state under game/.korva-launcher by hand,
// as an interrupted sync would leave them.
class SyncRecovery : public DeliveryTest {
protected:
    fs::path state(std::string_view name) const { return game / ".korva-launcher" / std::string(name); }
    void write_journal(const Json& journal) { test::write_text(state("update-transaction.json"), journal.dump()); }
    // One journal entry; backup_sha256 is written only when backup text is given, so an empty
    // `backup` means the entry records no digest.
    Json item(const std::string& path, bool existed, const std::string& phase, const std::string& backup = {}) {
        Json out = {{"path", path}, {"existed_before", existed}, {"phase", phase}};
        if (!backup.empty()) out["backup_sha256"] = core::sha256_hex(backup);
        return out;
    }
};

TEST_F(SyncRecovery, JournalRollsBackPreparedItemsAndThePackState) {
    // The state pack.json must hold again after recovery, listing the digest of "a1".
    const Json previous = {{"version", "1"}, {"managed_files", {{"mods/a.jar", core::sha256_hex("a1")}}}};
    test::write_text(game / "mods/a.jar", "a2 half-installed");
    test::write_text(game / "mods/new.jar", "new");
    test::write_text(game / "mods/untouched.jar", "player");
    test::write_text(state("backup-files/mods/a.jar"), "a1");
    // The backup matches the recorded digest while pack.json already claims version 2, as if
    // installing 2 had begun.
    test::write_text(state("pack.json"), R"({"version": "2"})");
    test::write_text(game / "mods/copy-0123456789ab.tmp", "left by a crash");
    // Prepared entries are undone: one that existed before is restored from its backup, one that
    // did not is deleted; the pending entry is left alone.
    write_journal({{"schema", 2},
                   {"phase", "installing"},
                   {"previous_state", previous},
                   {"files",
                    {item("mods/a.jar", true, "prepared", "a1"), item("mods/new.jar", false, "prepared"),
                     item("mods/untouched.jar", false, "pending")}}});

    // Making an updater is enough to settle the journal; no update is asked for.
    updater();
    EXPECT_EQ(test::read_text(game / "mods/a.jar"), "a1");
    EXPECT_FALSE(fs::exists(game / "mods/new.jar"));
    EXPECT_EQ(test::read_text(game / "mods/untouched.jar"), "player");  // pending: never touched
    EXPECT_FALSE(fs::exists(game / "mods/copy-0123456789ab.tmp"));
    EXPECT_EQ(pack_json(), previous);
    EXPECT_FALSE(fs::exists(state("update-transaction.json")));
    EXPECT_TRUE(logged("ROLLING_BACK • предыдущая сборка восстановлена"));
}

// A legacy journal lists changed and removed paths with no digests, so the backup is checked
// against the digest pack.json records for that path.
TEST_F(SyncRecovery, LegacyJournalUsesTheDigestsOfThePackState) {
    test::write_text(state("pack.json"), Json({{"managed_files", {{"mods/a.jar", core::sha256_hex("a1")}}}}).dump());
    test::write_text(game / "mods/a.jar", "a2");
    test::write_text(state("backup-files/mods/a.jar"), "a1");
    write_journal({{"changed", {"mods/a.jar"}}, {"removed", Json::array()}});
    updater();
    EXPECT_EQ(test::read_text(game / "mods/a.jar"), "a1");
    EXPECT_FALSE(fs::exists(state("update-transaction.json")));

    // Without a recorded digest the backup cannot be trusted: the directory stays as it is.
    test::write_text(state("pack.json"), R"({"managed_files": {}})");
    test::write_text(game / "mods/a.jar", "a2");
    write_journal({{"changed", {"mods/a.jar"}}});
    // Making the updater fails with this exact text; the changed file and the journal both stay.
    EXPECT_EQ(error_of<ValueError>([&] { updater(); }),
              "Legacy journal lacks verified backups; installation retained for manual repair");
    EXPECT_EQ(test::read_text(game / "mods/a.jar"), "a2");
    EXPECT_TRUE(fs::exists(state("update-transaction.json")));
}

TEST_F(SyncRecovery, UnsettleableJournalsBlockEveryUpdateAndChangeNothing) {
    server.publish("1.0", {{"mods/a.jar", "a1"}});
    // Each case pairs a journal text and an optional backup with the exact message the refusal
    // must carry.
    const struct {
        std::string journal;
        std::string backup;  // content of backup-files/mods/a.jar, when any
        const char* message;
    } cases[] = {
        {"{truncated", "", "Cannot safely recover invalid update journal"},
        {"[1, 2]", "", "Invalid update journal"},
        {Json({{"schema", 2}, {"files", {item("mods/a.jar", true, "applied")}}}).dump(), "", "Invalid update phase"},
        {Json({{"schema", 2}, {"files", {{{"path", "mods/a.jar"}, {"existed_before", "yes"}, {"phase", "pending"}}}}})
             .dump(),
         "", "Invalid update phase"},
        {Json({{"schema", 2}, {"files", {item("saves/World/level.dat", false, "prepared")}}}).dump(), "",
         "Path is outside managed roots"},
        {Json({{"schema", 2}, {"files", {item("mods/a.jar", true, "prepared", "a0")}}}).dump(), "",
         "Recovery backup missing or corrupt; original files retained"},
        {Json({{"schema", 2}, {"files", {item("mods/a.jar", true, "prepared", "a0")}}}).dump(), "tampered",
         "Recovery backup missing or corrupt; original files retained"},
        {Json({{"schema", 2}, {"previous_state", {{"managed_files", {{"../x", "y"}}}}}, {"files", Json::array()}})
             .dump(),
         "", "Invalid or ambiguous Windows path"},
    };
    // Everything but the lock and the delivery state, which a refused update may write.
    auto contents = [&] {
        // A map of every file below the game directory, compared before and after to show a
        // refusal wrote nothing else.
        auto files = testing_support::files_below(game);
        files.erase(".korva-launcher/update.lock");
        files.erase(".korva-launcher/delivery-state.json");
        return files;
    };
    for (const auto& c : cases) {
        // Each case starts from an empty directory, so nothing from the previous case remains.
        fs::remove_all(game);
        test::write_text(game / "mods/a.jar", "current");
        if (!c.backup.empty()) test::write_text(state("backup-files/mods/a.jar"), c.backup);
        test::write_text(state("update-transaction.json"), c.journal);
        const auto before = contents();
        // Both making an updater and asking for an update must fail with the same message, so no
        // route past the journal exists.
        EXPECT_EQ(error_of([&] { updater(); }), c.message) << c.journal;
        EXPECT_EQ(error_of([&] { update(); }), c.message) << c.journal;
        EXPECT_EQ(contents(), before) << c.journal;
    }
}

}  // namespace
}  // namespace korva::delivery
