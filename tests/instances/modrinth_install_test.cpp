// Installing Modrinth mods into an instance from a loopback Modrinth: files and records with
// their dependencies, the downloads refused and what a refusal leaves, names another mod holds,
// updates that replace a project's old file, the snapshots made on the way, and installs that
// either complete or change nothing.

#include <gtest/gtest.h>

#include <fstream>

#include "core/errors.h"
#include "instance_test_helpers.h"
#include "instances/backup_service.h"
#include "instances/mod_installer.h"
#include "modrinth_server.h"
#include "support/error_text.h"
#include "support/temp_dir.h"

namespace korva::instances {
namespace {

namespace fs = std::filesystem;
using core::Json;
using test::dependency;
using test::error_of;
using test_helpers::files_below;
using test_helpers::log_actions;
using test_helpers::run_tool;

// Each test gets a fresh temporary folder, a store inside it, and a loopback Modrinth on its own
// TLS bench. It also gets one Fabric 1.21.1 instance, whose folder is `home`. The members are
// built in declaration order: `dir` comes before `store` because the store's root lies under it,
// and `bench` comes before `server` because the server registers its hosts on it.
class Install : public ::testing::Test {
protected:
    Install() {
        // Only the returned id is kept; every later lookup, `path_for`, `load` and the installer
        // calls, goes by that id.
        instance = store.create("Моды", "1.21.1", "fabric").id;
        home = store.path_for(instance);
    }

    // Each call builds a new installer over the same store and server, so no installer state
    // carries from one call to the next. Retention is DEFAULT_BACKUP_RETENTION unless a test
    // passes its own, as SnapshotsKeepThePlayersRetention does with 7.
    ModInstaller installer(int retention = DEFAULT_BACKUP_RETENTION) {
        return ModInstaller(store, server.provider(), retention);
    }
    // Publishes a project whose newest version is `id`, its file `<project>-<id>.jar` unless named.
    Json publish(const std::string& project, const std::string& id, const std::vector<Json>& deps = {},
                 std::string filename = {}) {
        // For example, publish("app", "app-1") gives "app-app-1.jar", the name the tests then look
        // for under mods.
        if (filename.empty()) filename = project + "-" + id + ".jar";
        Json v = server.version(project, id, filename, test::mod_jar(project, id), deps);
        // This replaces the project's version list with {v}, so the newest version is also the
        // only one listed. Earlier versions stay answerable by their id.
        server.publish(project, {v});
        return v;
    }
    // The mod folders and the record, to compare before and after.
    std::pair<std::map<std::string, std::string>, std::vector<InstalledMod>> state() {
        // Keys carry their folder, as in "mods/x.jar", so a file that moved between mods and
        // disabled_mods makes the two states differ.
        std::map<std::string, std::string> files;
        for (const char* folder : {"mods", "disabled_mods"})
            for (const auto& [name, bytes] : files_below(home / folder))
                files[std::string(folder) + "/" + name] = bytes;
        return {files, store.load(instance).installed_mods};
    }
    std::vector<std::string> cache_names() {
        std::vector<std::string> names;
        // Downloads are expected to leave nothing here, whether the install succeeded or was
        // refused.
        for (const auto& [name, bytes] : files_below(home / ".korva/cache/downloads")) names.push_back(name);
        return names;
    }
    std::vector<std::string> snapshot_names() {
        std::vector<std::string> names;
        // Only the file names are compared, and only by prefix, since the rest of each name
        // differs from run to run.
        for (const fs::path& p : BackupService(store).list(instance)) names.push_back(p.filename().string());
        return names;
    }

    test::TempDir dir;
    InstanceService store{dir / "data" / "user-instances", test_helpers::guarded_in(dir.path())};
    test::TlsBench bench;
    test::ModrinthServer server{bench};
    std::string instance;
    fs::path home;
};

TEST_F(Install, WritesFilesAndRecordsWithWhatRequiredThem) {
    publish("lib", "lib-1");
    const Json app = publish("app", "app-1", {dependency("lib")});
    std::vector<std::pair<int, int>> steps;
    // The callback receives (index, count) once per file, counting from 1.
    const std::vector<InstalledMod> made =
        installer().install(instance, "app", [&](int index, int count) { steps.emplace_back(index, count); });

    const std::string lib_jar = test::mod_jar("lib", "lib-1");
    const std::string app_jar = test::mod_jar("app", "app-1");
    // lib comes first because app requires it, and lib's last field names app as what required it.
    // app itself was asked for directly, so its list is empty.
    const std::vector<InstalledMod> expected = {
        {"lib", "lib-1", "lib lib-1", "lib-lib-1.jar", test::sha512_hex(lib_jar), true, {"app"}},
        {"app", "app-1", "app app-1", "app-app-1.jar", test::sha512_hex(app_jar), true, {}}};
    EXPECT_EQ(made, expected);
    EXPECT_EQ(store.load(instance).installed_mods, expected);
    EXPECT_EQ(files_below(home / "mods"),
              (std::map<std::string, std::string>{{"app-app-1.jar", app_jar}, {"lib-lib-1.jar", lib_jar}}));
    // Two files give 1/2 and then 2/2.
    EXPECT_EQ(steps, (std::vector<std::pair<int, int>>{{1, 2}, {2, 2}}));
    EXPECT_TRUE(cache_names().empty());
    // One snapshot covers the whole install, not one per file.
    ASSERT_EQ(snapshot_names().size(), 1u);
    EXPECT_TRUE(snapshot_names()[0].starts_with("snapshot-before-mod-install-"));
    const std::vector<std::string> actions = log_actions(home);
    EXPECT_EQ(actions.back(), "modrinth_install");
    // The operation log holds one JSON object per line, so the last line is this install's entry.
    std::ifstream log(home / OPERATION_LOG);
    std::string line, last;
    while (std::getline(log, line)) last = line;
    // Projects are listed in install order: the dependency first.
    EXPECT_EQ(Json::parse(last)["details"], (Json{{"projects", {"lib", "app"}}}));
    // The CDN is asked by the launcher's name, not for JSON.
    for (const test::LoggedRequest& request : server.cdn().requests()) {
        EXPECT_EQ(request.headers.find("User-Agent")->second, MODRINTH_USER_AGENT);
        EXPECT_NE(request.headers.find("Accept")->second, "application/json");
    }
}

TEST_F(Install, RefusedFilesLeaveTheModFoldersAndTheCacheAsTheyWere) {
    test::write_text(home / "mods/own.jar", "the player's mod");
    test::write_text(home / "disabled_mods/off.jar", "switched off");
    // Taken once, so each case below also proves that no earlier case left anything behind.
    const auto before = state();
    const std::string jar = test::mod_jar("bad");
    const struct {
        const char* name;
        std::function<void(Json& version, Json& file)> edit;
        std::string message;
    } cases[] = {
        {"digest of other bytes", [](Json&, Json& f) { f["hashes"]["sha512"] = test::sha512_hex("other"); },
         "SHA-512 не совпал для bad.jar"},
        {"declared size larger", [&](Json&, Json& f) { f["size"] = jar.size() + 1; }, "Mod file size mismatch"},
        {"declared size smaller", [&](Json&, Json& f) { f["size"] = jar.size() - 1; }, "File exceeds byte limit"},
        {"empty body",
         [&](Json&, Json& f) {
             server.serve_file("/data/bad/versions/bad-1/bad.jar", "");
             // With size 0 and a digest that matches the empty body, the empty download is still
             // refused.
             f["size"] = 0;
             f["hashes"]["sha512"] = test::sha512_hex("");
         },
         "Mod file size mismatch"},
        {"127 digits", [](Json&, Json& f) { f["hashes"]["sha512"] = std::string(127, 'a'); },
         "Обязательный SHA-512 отсутствует или некорректен"},
        {"no digest", [](Json&, Json& f) { f["hashes"].erase("sha512"); },
         "Обязательный SHA-512 отсутствует или некорректен"},
        {"url on the API host", [](Json&, Json& f) { f["url"] = "https://api.modrinth.com/data/bad.jar"; },
         "Недоверенный источник файла Modrinth"},
        {"url on another port", [](Json&, Json& f) { f["url"] = "https://cdn.modrinth.com:8443/data/bad.jar"; },
         "Only HTTPS without credentials on port 443 is allowed"},
        {"redirect to another host",
         [&](Json&, Json& f) {
             server.cdn().redirect("/go/bad.jar", "https://api.modrinth.com/data/bad.jar");
             f["url"] = server.cdn().url("/go/bad.jar");
         },
         "Redirect to an untrusted origin is forbidden"},
        {"name with a folder", [](Json&, Json& f) { f["filename"] = "../bad.jar"; }, "Недопустимое имя файла"},
        {"size as a boolean", [](Json&, Json& f) { f["size"] = true; }, "Invalid mod file size"},
        {"size over 1 GiB", [](Json&, Json& f) { f["size"] = (std::int64_t{1} << 30) + 1; }, "Invalid mod file size"},
        {"no files", [](Json& v, Json&) { v["files"] = Json::array(); }, "Версия мода не содержит файла"},
        {"project id with a slash", [](Json& v, Json&) { v["project_id"] = "a/b"; },
         "Некорректный идентификатор Modrinth"},
        {"plan made for another loader", [](Json& v, Json&) { v["loaders"] = {"neoforge"}; },
         "Сборка изменилась: повторите выбор совместимой версии"},
        {"plan made for another game version", [](Json& v, Json&) { v["game_versions"] = {"1.20.1"}; },
         "Сборка изменилась: повторите выбор совместимой версии"},
    };
    for (const auto& c : cases) {
        Json version = server.version("bad", "bad-1", "bad.jar", jar);
        Json file = version["files"][0];
        c.edit(version, file);
        // The file is written back only while the version still has a files entry, because the "no
        // files" case empties the array.
        if (!version["files"].empty()) version["files"][0] = file;
        // The plan is passed in directly, so only the download and placement steps run, and the
        // error text must match the case exactly.
        EXPECT_EQ(error_of([&] { installer().install(instance, "bad", {}, std::vector<Json>{version}, false); }),
                  c.message)
            << c.name;
        // Both the folders and the installed_mods record must be unchanged, including the player's
        // files in mods and disabled_mods.
        EXPECT_EQ(state(), before) << c.name;
        EXPECT_TRUE(cache_names().empty()) << c.name;
    }
}

TEST_F(Install, ANameAnotherModHoldsIsRefusedBeforeAnythingIsFetched) {
    publish("other", "other-1", {}, "taken.jar");
    installer().install(instance, "other");
    test::write_text(home / "mods/own.jar", "the player's mod");
    test::write_text(home / "disabled_mods/off.jar", "switched off");
    test::write_text(home / "mods/notes.txt", "not a mod, but a file");
    const auto before = state();
    // Counted after the first install, so the final check proves that none of the refusals below
    // reached the CDN.
    const std::size_t fetched = server.cdn().request_count();
    for (const char* name : {"taken.jar", "own.jar", "off.jar", "notes.txt"}) {
        // Re-publishing under the same version id with a new name replaces the project's only
        // version each time round the loop.
        publish("newcomer", "nc-1", {}, name);
        // taken.jar belongs to an installed mod, own.jar and off.jar are the player's files in
        // either folder, and notes.txt is not a jar. All four names are refused alike.
        EXPECT_EQ(error_of<ProviderError>([&] { installer().install(instance, "newcomer"); }),
                  "Файл " + std::string(name) + " уже принадлежит другому моду этой сборки");
        EXPECT_EQ(state(), before) << name;
    }
    // Two projects of one plan under one name.
    publish("twin", "twin-1", {}, "same.jar");
    // pair requires twin, so both are in one plan, and the clash is between two files of that plan
    // rather than with any file on disk.
    publish("pair", "pair-1", {dependency("twin")}, "same.jar");
    EXPECT_EQ(error_of<ProviderError>([&] { installer().install(instance, "pair"); }),
              "Файл same.jar уже принадлежит другому моду этой сборки");
    EXPECT_EQ(server.cdn().request_count(), fetched);
    EXPECT_EQ(state(), before);
}

TEST_F(Install, UpdatesReplaceTheOldFilesAfterOneSnapshot) {
    publish("app", "app-1");
    publish("tool", "tool-1", {}, "tool.jar");
    installer().install(instance, "app", {}, std::nullopt, false);
    installer().install(instance, "tool", {}, std::nullopt, false);
    // tool.jar is switched off before the update, yet the expected state below has tool-2 in mods,
    // not disabled_mods.
    store.set_mod_enabled(instance, "tool.jar", false);
    // A jar the player put in mods by hand, with no Modrinth project behind it.
    test::write_text(home / "mods/own.jar", "the player's mod");
    publish("app", "app-2");
    publish("tool", "tool-2", {}, "tool.jar");

    const std::vector<ModUpdate> updates = installer().available_updates(instance);
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_EQ(updates[0].mod.version_id, "app-1");
    EXPECT_EQ(updates[0].version["id"], "app-2");
    EXPECT_EQ(updates[1].version["id"], "tool-2");
    // The player's jar is recorded under a "local:" version. No API request may name it, so it is
    // never looked up on Modrinth.
    for (const std::string& target : server.api_targets()) EXPECT_EQ(target.find("local"), std::string::npos);

    std::vector<std::pair<int, int>> steps;
    installer().update_all(instance, [&](int index, int count) { steps.emplace_back(index, count); });
    // Two updates give two steps.
    EXPECT_EQ(steps, (std::vector<std::pair<int, int>>{{1, 2}, {2, 2}}));
    EXPECT_EQ(state().first, (std::map<std::string, std::string>{{"mods/app-app-2.jar", test::mod_jar("app", "app-2")},
                                                                 {"mods/own.jar", "the player's mod"},
                                                                 {"mods/tool.jar", test::mod_jar("tool", "tool-2")}}));
    std::vector<std::string> versions;
    for (const InstalledMod& mod : store.load(instance).installed_mods) versions.push_back(mod.version_id);
    // The hand-placed jar is recorded as "local:" followed by the first 16 hex digits of its
    // SHA-512, and it is listed before the two Modrinth mods.
    EXPECT_EQ(versions, (std::vector<std::string>{"local:" + test::sha512_hex("the player's mod").substr(0, 16),
                                                  "app-2", "tool-2"}));
    // The update makes a single snapshot for both replacements.
    ASSERT_EQ(snapshot_names().size(), 1u);
    EXPECT_TRUE(snapshot_names()[0].starts_with("snapshot-before-mod-update-"));
    // After updating, the newest versions are installed, so nothing is offered again.
    EXPECT_TRUE(installer().available_updates(instance).empty());
}

TEST_F(Install, AnOldFileIsDeletedOnlyByASafeNameInsideTheModFolders) {
    publish("app", "app-1");
    installer().install(instance, "app", {}, std::nullopt, false);
    test::write_text(home / "options.txt", "fov:90");
    UserInstance record = store.load(instance);
    // The record now points the old file outside the mod folders, at the instance's options.
    record.installed_mods[0].filename = "../options.txt";
    store.save(record);
    publish("app", "app-2");
    // Installing app-2 replaces app-1's file. The old name is unsafe, so it must not be deleted,
    // yet the new file is still placed.
    installer().install(instance, "app", {}, std::nullopt, false);
    EXPECT_EQ(test::read_text(home / "options.txt"), "fov:90");
    EXPECT_TRUE(fs::exists(home / "mods/app-app-2.jar"));
}

TEST_F(Install, AFailureHalfwayPutsBackWhatTheInstallReplaced) {
    publish("x", "x-1");
    publish("y", "y-1", {}, "y.jar");
    installer().install(instance, "x", {}, std::nullopt, false);
    installer().install(instance, "y", {}, std::nullopt, false);
    // A folder squatting the second file's name makes its placement fail after the first's.
    fs::remove(home / "mods/y.jar");
    test::write_text(home / "mods/y.jar/inside.txt", "kept");
    const auto before = state();
    const Json x2 = publish("x", "x-2");
    const Json y2 = publish("y", "y-2", {}, "y.jar");
    // The plan lists x2 before y2, so x-1 has already been replaced by the time y.jar fails. The
    // check then proves that x-1's file and record come back.
    EXPECT_EQ(error_of([&] {
                  installer().install(instance, "y", {}, std::vector<Json>{x2, y2}, false);
              }),
              "Source is a reparse point/directory");
    EXPECT_EQ(state(), before);
    // Files downloaded for the failed install are not left in the cache either.
    EXPECT_TRUE(cache_names().empty());
}

TEST_F(Install, SnapshotsKeepThePlayersRetention) {
    publish("app", "app-1");
    const BackupService backups(store, 20);
    // Eight snapshots are made under a retention of 20, so all of them are kept.
    for (int i = 0; i < 8; ++i) backups.create(instance);
    installer(7).install(instance, "app");
    const std::vector<std::string> names = snapshot_names();
    // 8 existing snapshots plus the install's own make 9, pruned down to the installer's retention
    // of 7.
    EXPECT_EQ(names.size(), 7u);
}

TEST_F(Install, AnInstanceTooLargeToSnapshotGetsASnapshotOfItsMods) {
    publish("app", "app-1");
    test::write_text(home / "mods/own.jar", "the player's mod");
    test::write_text(home / "saves/Мир/big.mca", "");
    // The file is grown to 2^30 + 1 bytes without writing any data, enough to exceed the size
    // limit for a full snapshot.
    fs::resize_file(home / "saves/Мир/big.mca", (std::uintmax_t{1} << 30) + 1);  // sparse
    installer().install(instance, "app");
    ASSERT_EQ(snapshot_names().size(), 1u);
    const fs::path snapshot = home / ".korva/backups" / snapshot_names()[0];
    // The snapshot holds only the instance record and the mod folder, not saves.
    EXPECT_EQ(run_tool({"unzip", "-Z1", snapshot.string()}), "instance.json\nmods/own.jar\n");
    const std::vector<std::string> actions = log_actions(home);
    // The smaller snapshot is noted in the operation log.
    EXPECT_NE(std::find(actions.begin(), actions.end(), "mods_only_snapshot"), actions.end());
}

TEST_F(Install, RefusedWhileTheGameRunsOrForAnIdThatIsNotPlain) {
    publish("app", "app-1");
    {
        // The mark is held for this block only. When the block ends it is released, so the install
        // below is refused for its id and not for the running game.
        const auto running = store.mark_running(instance);
        for (auto attempt : std::vector<std::function<void()>>{[&] { installer().install(instance, "app"); },
                                                               [&] { installer().update_all(instance); }})
            EXPECT_EQ(error_of<ValueError>(attempt), "Игра этой сборки запущена: закройте её и повторите");
    }
    // The id contains slashes and dots, so it is refused before any request is built.
    EXPECT_EQ(error_of<ProviderError>([&] { installer().install(instance, "../../v2/search"); }),
              "Некорректный идентификатор Modrinth");
    // No API request was made by any of the three refused calls.
    EXPECT_TRUE(server.api_targets().empty());
    EXPECT_TRUE(store.load(instance).installed_mods.empty());
}

TEST_F(Install, ADownloadAnswered429IsFetchedAgainAfterTheWait) {
    publish("app", "app-1");
    // The CDN answers the first download with 429 and Retry-After: 2, then serves the file.
    server.throttle("/data/app/versions/app-1/app-app-1.jar", 1, "2");
    installer().install(instance, "app");
    // The provider records its waits instead of sleeping, so the two-second wait is checked
    // without real delay.
    EXPECT_EQ(server.waits(), std::vector<std::chrono::milliseconds>{std::chrono::seconds(2)});
    EXPECT_TRUE(fs::exists(home / "mods/app-app-1.jar"));
}

TEST_F(Install, AFileOfUnknownSizeIsStillDownloadedWhole) {
    const std::string jar = test::mod_jar("app");
    // A size of 0 and a missing size are both treated as unknown. Each run installs into the same
    // instance, so the second replaces the first.
    for (const bool missing : {false, true}) {
        Json version = server.version("app", "app-1", "app.jar", jar);
        if (missing)
            version["files"][0].erase("size");
        else
            version["files"][0]["size"] = 0;
        const std::vector<InstalledMod> made =
            installer().install(instance, "app", {}, std::vector<Json>{version}, false);
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(made[0].sha512, test::sha512_hex(jar));
        EXPECT_EQ(test::read_text(home / "mods/app.jar"), jar);
    }
}

}  // namespace
}  // namespace korva::instances
