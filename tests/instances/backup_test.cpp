// Snapshots of an instance: what they hold and in which order, read by Info-ZIP; how many are
// kept; a restore into a new instance that leaves the source alone; snapshots that must not be
// restored; and a link swapped in while a snapshot or a restore runs.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "core/errors.h"
#include "core/json.h"
#include "core/process.h"
#include "core/timestamp.h"
#include "instance_test_helpers.h"
#include "instances/backup_service.h"
#include "instances/instance_store.h"
#include "support/error_text.h"
#include "support/temp_dir.h"
#include "support/zip_archive.h"

namespace korva::instances {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using core::Json;
using test_helpers::files_below;
using test_helpers::run_tool;

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

class Backups : public ::testing::Test {
protected:
    // Sets the instance member, so it must run before any test uses instance; logs, screenshots
    // and .korva/cache are written here but are not expected in a snapshot.
    fs::path make_instance(const std::string& name = "Мир") {
        instance = store.create(name, "1.21.1", "vanilla").id;
        const fs::path home = store.path_for(instance);
        for (const auto& [relative, bytes] : std::map<std::string, std::string>{
                 {"mods/b.jar", "jar b"},
                 {"mods/a.jar", "jar a"},
                 {"config/sub/deep.toml", "x = 1"},
                 {"config/top.toml", "y = 2"},
                 {"saves/Мой мир/region/r.0.0.mca", std::string(3 * 1024 * 1024 + 17, 'r')},
                 {"logs/latest.log", "not captured"},
                 {"screenshots/s.png", "not captured"},
                 {"options.txt", "fov:70"},
                 {".korva/project.json", "{}"},
                 {".korva/cache/downloads/x.jar", "not captured"},
             })
            test::write_text(home / fs::path(relative), bytes);
        return home;
    }

    // Members are built in declaration order: dir exists before store takes its paths, and store
    // before backups takes it.
    test::TempDir dir;
    InstanceService store{dir / "data" / "user-instances", test_helpers::guarded_in(dir.path())};
    BackupService backups{store};
    std::string instance;
};

// The listing shows the capture order: the record first, then mods, config, saves, options.txt and
// .korva/project.json. Within config, top.toml comes before sub/deep.toml, so a folder's files
// come before its subfolders.
TEST_F(Backups, ASnapshotHoldsTheRecordThenTheCapturedFilesInOrder) {
    const fs::path home = make_instance();
    const fs::path snapshot = backups.create(instance);
    EXPECT_EQ(snapshot.parent_path(), home / ".korva" / "backups");
    EXPECT_TRUE(snapshot.filename().string().starts_with("snapshot-manual-"));
    // unzip -tq tests every member; run_tool fails the test on a nonzero exit, so a damaged
    // archive is caught here.
    run_tool({"unzip", "-tq", snapshot.string()});
    EXPECT_EQ(lines(run_tool({"unzip", "-Z1", snapshot.string()})),
              (std::vector<std::string>{"instance.json", "mods/a.jar", "mods/b.jar", "config/top.toml",
                                        "config/sub/deep.toml", "saves/Мой мир/region/r.0.0.mca", "options.txt",
                                        ".korva/project.json"}));
    const std::string record = run_tool({"unzip", "-p", snapshot.string(), "instance.json"});
    // The record is stored as one line of JSON, with name followed by minecraft_version.
    EXPECT_EQ(record.find('\n'), std::string::npos);
    EXPECT_NE(record.find(R"("name": "Мир", "minecraft_version": "1.21.1")"), std::string::npos) << record;
    // The 3 MiB plus 17 byte region file must come back byte for byte.
    EXPECT_EQ(run_tool({"unzip", "-p", snapshot.string(), "saves/Мой мир/region/r.0.0.mca"}),
              std::string(3 * 1024 * 1024 + 17, 'r'));

    // A fresh instance holds nothing but its record.
    const std::string empty = store.create("Пустой", "1.21.1", "vanilla").id;
    EXPECT_EQ(lines(run_tool({"unzip", "-Z1", backups.create(empty).string()})),
              std::vector<std::string>{"instance.json"});
}

// After five dated snapshots and one named by hand, a create with count 5 leaves six entries. The
// oldest dated one goes and the new one is kept, and the hand-named file is never counted or
// removed. The label "Before Mod Install!" becomes before-mod-install in the file name.
TEST_F(Backups, RetentionKeepsTheNewestAndNeverTheSnapshotJustMade) {
    make_instance();
    std::vector<fs::path> made;
    for (int i = 0; i < 5; ++i) made.push_back(backups.create(instance));
    test::write_text(backups.folder(instance) / "snapshot-mine.zip", "kept by hand");
    const fs::path before_install = backups.create(instance, 5, "Before Mod Install!");
    EXPECT_TRUE(before_install.filename().string().starts_with("snapshot-before-mod-install-"));
    EXPECT_FALSE(fs::exists(made.front()));  // the oldest went, whatever its label
    EXPECT_TRUE(fs::exists(backups.folder(instance) / "snapshot-mine.zip"));
    EXPECT_EQ(backups.list(instance).size(), 6u);  // five dated, the one named by hand

    // Made without a count, a snapshot keeps what the player set, however many that is.
    const BackupService keeping_ten(store, 10);
    for (int i = 0; i < 3; ++i) keeping_ten.create(instance, std::nullopt, "before-mod-update");
    EXPECT_EQ(backups.list(instance).size(), 9u);

    // A count of 0 still keeps the snapshot just made, and a label with no usable characters falls
    // back to manual.
    const fs::path last = backups.create(instance, 0, "!!!");
    EXPECT_TRUE(last.filename().string().starts_with("snapshot-manual-"));
    EXPECT_EQ(backups.list(instance), (std::vector<fs::path>{backups.folder(instance) / "snapshot-mine.zip", last}));

    // remove refuses a name that does not end in .zip and a .zip whose name lacks the snapshot-
    // prefix, with the same message for both.
    EXPECT_EQ(test::value_error_of([&] { backups.remove(instance, "snapshot-mine.txt"); }), "Это не резервная копия");
    test::write_text(backups.folder(instance) / "notes.zip", "");
    EXPECT_EQ(test::value_error_of([&] { backups.remove(instance, "notes.zip"); }), "Это не резервная копия");
    backups.remove(instance, last.filename().string());
    EXPECT_FALSE(fs::exists(last));
    // A retention of 50 is capped at 20, and a value that is not a number falls back to 5.
    EXPECT_EQ(configured_backup_retention(Json{{"backupRetention", 50}}), 20);
    EXPECT_EQ(configured_backup_retention(Json{{"backupRetention", "x"}}), 5);
}

TEST_F(Backups, ARestoreMakesANewInstanceAndLeavesTheSourceAlone) {
    // The 60-character name is cut to its first 42 characters before the " — restored " suffix and
    // today's date are added.
    const std::string long_name(60, 'n');  // longer than the suffix leaves room for
    const fs::path home = make_instance(long_name);
    store.update(instance, [](UserInstance& r) {
        r.memory_mb = 65536;
        // a.jar has a record and a file, so it stays. gone.jar has no file and ../evil.jar has a
        // parent part, so both are dropped. b.jar has a file but no record, so it is added as a
        // local mod.
        r.installed_mods = {{"p1", "v1", "A", "a.jar", "00", true, {}},
                            {"p2", "v2", "Gone", "gone.jar", "00", true, {}},
                            {"p3", "v3", "Evil", "../evil.jar", "00", false, {}}};
    });
    const fs::path snapshot = backups.create(instance);
    // Taken after the snapshot was written, so it also holds .korva/backups, which the copy must
    // not get.
    const auto source_before = files_below(home);

    const UserInstance restored = backups.restore_copy(instance, snapshot.filename().string());
    EXPECT_NE(restored.id, instance);
    EXPECT_EQ(restored.state, "ready");
    EXPECT_EQ(restored.memory_mb, 32768);
    const std::string today = core::local_time_text(std::time(nullptr), "%Y-%m-%d");
    EXPECT_EQ(restored.name, std::string(42, 'n') + " — restored " + today);
    std::vector<std::string> kept;
    for (const InstalledMod& mod : restored.installed_mods) kept.push_back(mod.filename);
    EXPECT_EQ(kept, (std::vector<std::string>{"a.jar", "b.jar"}));  // b.jar found on disk as a local mod
    auto restored_files = files_below(store.path_for(restored.id));
    auto expected = source_before;
    for (const char* dropped : {"logs/latest.log", "screenshots/s.png", ".korva/cache/downloads/x.jar"})
        expected.erase(dropped);
    // The record holds a new id and name, and each instance writes its own .korva/operations, so
    // both sides leave them out before comparing.
    std::erase_if(restored_files, [](const auto& file) {
        return file.first == "instance.json" || file.first.starts_with(".korva/operations");
    });
    std::erase_if(expected, [](const auto& file) {
        return file.first == "instance.json" || file.first.starts_with(".korva/operations") ||
               file.first.starts_with(".korva/backups");
    });
    EXPECT_EQ(restored_files, expected);
    EXPECT_EQ(files_below(home), source_before);

    UserInstance low = store.update(instance, [](UserInstance& r) { r.memory_mb = 512; });
    const fs::path small = backups.create(low.id);
    EXPECT_EQ(backups.restore_copy(instance, small.filename().string()).memory_mb, 1024);
}

// Every case must throw, and store.list() must still hold only the source, so no partial instance
// is left behind.
TEST_F(Backups, SnapshotsThatMustNotBeRestoredLeaveNoInstance) {
    make_instance();
    const std::string record = core::to_line_text(
        Json{{"id", instance}, {"name", "x"}, {"minecraft_version", "1.21.1"}, {"loader", "vanilla"}});
    const fs::path folder = backups.folder(instance);
    auto write_snapshot = [&](const std::string& name, const test::ZipMembers& members) {
        std::ofstream(folder / name, std::ios::binary) << test::zip_archive(members);
    };
    struct Case {
        const char* name;
        test::ZipMembers members;
        std::string message;
    };
    // Case twins differ only in letter case. An empty message accepts any Error text except "no
    // error", the text the helper gives when nothing is thrown. The huge record is one byte past 4
    // MiB.
    const Case cases[] = {
        {"a log", {{"instance.json", record}, {"logs/latest.log", "x"}}, "Файл вне области резервной копии"},
        {"a loose file", {{"instance.json", record}, {"mods", "x"}}, "Файл вне области резервной копии"},
        {"case twins",
         {{"instance.json", record}, {"mods/A.jar", "x"}, {"mods/a.jar", "y"}},
         "Небезопасная резервная копия"},
        {"a parent part", {{"instance.json", record}, {"mods/../../x.jar", "x"}}, ""},
        {"an absolute name", {{"instance.json", record}, {"/etc/x", "x"}}, ""},
        {"a directory entry", {{"instance.json", record}, {"mods/", ""}}, ""},
        {"no record", {{"mods/a.jar", "x"}}, "В резервной копии нет записи сборки"},
        {"a huge record", {{"instance.json", std::string(4 * 1024 * 1024 + 1, ' ')}}, "Слишком большие метаданные"},
        {"a record that is no object", {{"instance.json", "[1]"}}, "Некорректная запись сборки: not an object"},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own file, so a snapshot refused earlier cannot affect the next case.
        const std::string name = "snapshot-bad-" + std::to_string(round++) + ".zip";
        write_snapshot(name, c.members);
        const std::string error = test::error_of<Error>([&] { backups.restore_copy(instance, name); });
        if (c.message.empty())
            EXPECT_NE(error, "no error");
        else
            EXPECT_EQ(error, c.message);
        EXPECT_EQ(store.list().size(), 1u);
    }

    // A link entry, as Info-ZIP stores one.
    fs::create_directories(dir / "linked" / "mods");
    // zip -y stores the link itself rather than what it points to, and -D omits folder entries. It
    // runs inside dir/linked, so the member names are relative.
    fs::create_symlink("/etc/passwd", dir / "linked" / "mods" / "evil.jar");
    test::write_text(dir / "linked" / "instance.json", record);
    run_tool({"zip", "-q", "-y", "-D", "-r", (folder / "snapshot-link.zip").string(), "instance.json", "mods"},
             dir / "linked");
    EXPECT_EQ(test::value_error_of([&] { backups.restore_copy(instance, "snapshot-link.zip"); }),
              "Небезопасная резервная копия");
    EXPECT_EQ(store.list().size(), 1u);
}

// Creation throws on the link, and the backups folder stays empty: no partly written snapshot is
// left behind.
TEST_F(Backups, ALinkInTheCapturedFoldersFailsTheSnapshotAndLeavesNoPart) {
    const fs::path home = make_instance();
    fs::create_directories(dir / "outside");
    test::write_text(dir / "outside" / "secret.txt", "secret");
    fs::create_directory_symlink(dir / "outside", home / "config" / "sub" / "linked");
    EXPECT_EQ(test::value_error_of([&] { backups.create(instance); }), "Symlink/junction/reparse point is not allowed");
    EXPECT_TRUE(fs::is_empty(backups.folder(instance)));
}

// "mods" of an instance trades places with a link to an outside folder, over and over, while
// snapshots and restores run: nothing outside may be read into a snapshot or written by a restore.
TEST_F(Backups, ALinkSwappedInDuringSnapshotsAndRestoresReachesNothingOutside) {
    const fs::path home = make_instance();
    const fs::path outside = dir / "outside";
    test::write_text(outside / "secret.jar", "outside secret");
    test::write_text(outside / "a.jar", "outside a");
    const auto outside_before = files_below(outside);
    // Taken before any swapping starts, so the restores below always start from a snapshot that
    // does not touch the outside folder.
    const fs::path clean = backups.create(instance);

    std::atomic<bool> stop{false};
    std::atomic<long> swaps{0};
    // Restores that fail remove their instance while these threads run: every file system call
    // here takes an error code instead of throwing.
    auto swapper = [&](const fs::path& folder) {
        std::error_code ec;
        // If the folder is already gone, ec is set and the loop never runs.
        fs::create_directory_symlink(outside, folder / "swap", ec);
        // RENAME_EXCHANGE swaps the two names in one step, so mods is sometimes the real folder
        // and sometimes the link to outside.
        while (!stop.load() && !ec)
            if (::renameat2(AT_FDCWD, (folder / "mods").c_str(), AT_FDCWD, (folder / "swap").c_str(),
                            RENAME_EXCHANGE) == 0)
                ++swaps;
    };
    std::thread in_source(swapper, home);
    // Every new instance (the restores' targets) gets a swapper of its own as soon as it appears.
    std::thread in_copies([&] {
        // Starts with home because in_source already swaps there, so the same folder never gets
        // two swappers.
        std::set<fs::path> seen{home};
        std::vector<std::thread> threads;
        while (!stop.load()) {
            std::error_code ec;
            for (fs::directory_iterator it(store.root(), ec), end; !ec && it != end; it.increment(ec)) {
                if (seen.contains(it->path()) || !fs::is_directory(it->path() / "mods", ec)) continue;
                seen.insert(it->path());
                threads.emplace_back(swapper, it->path());
            }
        }
        for (std::thread& thread : threads) thread.join();
    });
    long succeeded = 0;
    const auto end = std::chrono::steady_clock::now() + 1500ms;
    while (std::chrono::steady_clock::now() < end) {
        try {
            // The count of 50 keeps snapshots from this loop from being pruned while other
            // snapshots are still being read.
            const fs::path snapshot = backups.create(instance, 50);
            ++succeeded;
            const std::string listing = run_tool({"unzip", "-Z1", snapshot.string()});
            EXPECT_EQ(listing.find("secret.jar"), std::string::npos);
            // Neither the outside file names nor the outside bytes may reach a snapshot.
            EXPECT_EQ(run_tool({"unzip", "-p", snapshot.string(), "mods/a.jar"}).find("outside"), std::string::npos);
        } catch (const Error&) {
        } catch (const std::exception& e) {
            ADD_FAILURE() << "snapshot: " << e.what();
        }
        try {
            backups.restore_copy(instance, clean.filename().string());
            ++succeeded;
        } catch (const Error&) {
        } catch (const std::exception& e) {
            ADD_FAILURE() << "restore: " << e.what();
        }
    }
    stop = true;
    in_source.join();
    in_copies.join();
    // Restores must never have written to the outside folder, and swaps above zero shows the race
    // really happened.
    EXPECT_EQ(files_below(outside), outside_before);
    EXPECT_GT(swaps.load(), 0);
    // Recorded, not asserted, because how many runs succeed depends on timing.
    RecordProperty("succeeded", static_cast<int>(succeeded));
}

}  // namespace
}  // namespace korva::instances
