// A journal or backup of an interrupted transaction that fails its checks: recovery refuses with
// the exact message and changes nothing, every later apply is refused the same way, and once the
// damage is undone recovery rolls back as usual.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/errors.h"
#include "support/links.h"
#include "transaction_fixture.h"

namespace korva::core {
namespace {

namespace fs = std::filesystem;
using test_helpers::Ending;
using test_helpers::expect_error;
using test_helpers::run_in_child;
using test_helpers::Step;
using test_helpers::TransactionFixture;

constexpr const char* CORRUPT = "Corrupt transaction backup; installation retained, launch blocked";

// Inventory of the fixture: 0 mods/a.jar, 1 mods/b.jar, 2 options.txt, 3 config/c.cfg,
// 4 config/gone.cfg, 5 the state; backups exist for 0, 2, 3 and 5.
struct Tamper {
    const char* name;
    const char* message;
    std::function<void(Json& journal)> edit_journal;
    std::function<void(const fs::path& root)> edit_files;
    bool link = false;
};

fs::path backup(const fs::path& root, const char* index) {
    return root / ".korva-launcher/file-transaction/backup" / index;
}

const Tamper TAMPERS[] = {
    {"unknown phase", "Invalid file transaction journal", [](Json& j) { j["phase"] = "done"; }, {}},
    {"phase missing", "Invalid file transaction journal", [](Json& j) { j.erase("phase"); }, {}},
    {"not an object", "Invalid file transaction journal", [](Json& j) { j = Json::array({j}); }, {}},
    {"files missing", "Invalid file transaction inventory", [](Json& j) { j.erase("files"); }, {}},
    {"files empty", "Invalid file transaction inventory", [](Json& j) { j["files"] = Json::array(); }, {}},
    {"files not a list", "Invalid file transaction inventory", [](Json& j) { j["files"] = Json::object(); }, {}},
    {"item not an object", "Invalid file transaction inventory", [](Json& j) { j["files"][1] = "mods/b.jar"; }, {}},
    {"path in another case twice",
     "Case-insensitive duplicate path",
     [](Json& j) { j["files"][1]["path"] = "mods/A.jar"; },
     {}},
    {"state path twice",
     "Duplicate transaction path",
     [](Json& j) { j["files"][4]["path"] = test_helpers::STATE; },
     {}},
    {"existence flag not a boolean",
     "Invalid transaction existence flag",
     [](Json& j) { j["files"][1]["existed"] = "false"; },
     {}},
    {"path outside the roots",
     "Path is outside managed roots",
     [](Json& j) { j["files"][1]["path"] = "saves/level.dat"; },
     {}},
    {"path climbing out",
     "Invalid or ambiguous Windows path",
     [](Json& j) { j["files"][1]["path"] = "mods/../x"; },
     {}},
    {"path not text", "Invalid relative path", [](Json& j) { j["files"][1]["path"] = 7; }, {}},
    {"backup digest missing", CORRUPT, [](Json& j) { j["files"][0].erase("sha256"); }, {}},
    {"backup missing", CORRUPT, {}, [](const fs::path& root) { fs::remove(backup(root, "2")); }},
    {"backup modified", CORRUPT, {}, [](const fs::path& root) { test::write_text(backup(root, "3"), "changed"); }},
    {"backup replaced by a link",
     CORRUPT,
     {},
     [](const fs::path& root) {
         fs::rename(backup(root, "0"), root / "moved");
         test::create_link(root / "moved", backup(root, "0"));
     },
     true},
    {"directory at a target",
     "Transaction path is not a regular file",
     {},
     [](const fs::path& root) { fs::create_directories(root / "config/gone.cfg"); }},
};

TEST(FileTransactionTamper, DamagedJournalOrBackupBlocksRecoveryAndApplyUntilUndone) {
    for (const Tamper& tamper : TAMPERS) {
        SCOPED_TRACE(tamper.name);
        if (tamper.link && !test::links_available()) continue;  // this system makes no links
        TransactionFixture fixture;
        ASSERT_EQ(run_in_child("apply.after_replace", 1, fixture, Step::apply), Ending::stopped);
        const fs::path work = fixture.journal().parent_path();
        const fs::path saved = fixture.dir / "saved";
        fs::copy(work, saved, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        if (tamper.edit_journal) {
            Json journal = parse_json(test::read_text(fixture.journal()));
            tamper.edit_journal(journal);
            test::write_text(fixture.journal(), journal.dump(2));
        }
        if (tamper.edit_files) tamper.edit_files(fixture.root);
        const auto damaged = fixture.tree();

        expect_error<ValueError>([&] { fixture.recover(); }, tamper.message);
        EXPECT_EQ(fixture.tree(), damaged);
        expect_error<ValueError>([&] { fixture.apply(); }, tamper.message);
        EXPECT_EQ(fixture.tree(), damaged);

        // Undone by hand: the saved working directory back, what was planted gone (the
        // transaction stopped before its deletions).
        fs::remove_all(work);
        fs::remove_all(fixture.root / "moved");
        fs::remove_all(fixture.root / "config/gone.cfg");
        fs::copy(saved, work, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        fixture.recover();
        EXPECT_EQ(fixture.tree(), fixture.old_tree);
    }
}

}  // namespace
}  // namespace korva::core
