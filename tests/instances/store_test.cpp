// The instance store on a temporary folder: the life of an instance, the refusals of creation
// and of custom locations, the local mods it finds, and changes from two threads at once.

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "core/errors.h"
#include "core/file_io.h"
#include "core/json.h"
#include "instance_test_helpers.h"
#include "instances/instance_store.h"
#include "instances/registry.h"
#include "support/error_text.h"
#include "support/temp_dir.h"

namespace korva::instances {
namespace {

namespace fs = std::filesystem;
using core::Json;
using test_helpers::log_actions;

// Lays out a home, an app data folder holding an instances folder, a program folder and an
// unrelated folder inside one temporary directory. GuardedFolders points at these, so
// custom-location checks run against them and not against the real machine.
class Store : public ::testing::Test {
protected:
    Store() {
        for (const char* folder : {"home/games", "data/instances", "program", "elsewhere"})
            fs::create_directories(dir.path() / folder);
        guarded.program_dir = dir.path() / "program";
        guarded.app_data_dir = dir.path() / "data";
        guarded.home = dir.path() / "home";
    }

    // Each call builds a new service over the same root and guarded folders. The store root is
    // data/user-instances-root, apart from data/instances, which one refusal case names as the
    // network's worlds.
    InstanceService store() const { return InstanceService(dir.path() / "data" / "user-instances-root", guarded); }

    // Creates the parent folders first, so a test can plant a deep file in one call.
    static void write(const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

    test::TempDir dir;
    GuardedFolders guarded;
};

TEST_F(Store, AnInstanceIsCreatedListedHiddenAndDeleted) {
    const InstanceService s = store();
    // Creation trims the name and the loader and lower-cases the loader. With no loader version
    // given, it fills in a default.
    const UserInstance first = s.create("  Первая  ", "1.21.1", " Fabric ");
    EXPECT_EQ(first.name, "Первая");
    EXPECT_EQ(first.loader, "fabric");
    EXPECT_FALSE(first.loader_version.empty());  // the loader's default for the version
    // Without a custom location, an instance's folder is the store root followed by its id.
    const fs::path first_dir = s.path_for(first.id);
    EXPECT_EQ(first_dir, s.root() / first.id);
    // Creation makes every folder named in INSTANCE_DIRS and logs exactly one action.
    for (std::string_view folder : INSTANCE_DIRS) EXPECT_TRUE(fs::is_directory(first_dir / folder)) << folder;
    EXPECT_EQ(log_actions(first_dir), std::vector<std::string>{"instance_created"});

    const fs::path custom = dir.path() / "home" / "games" / "second";
    // A custom location is stored twice: in the root's registry and in the record's install_path.
    const UserInstance second = s.create("Вторая", "1.21", "vanilla", "", custom.string());
    EXPECT_EQ(s.path_for(second.id), custom);
    EXPECT_EQ(read_registry(s.root()).at(second.id), custom);
    EXPECT_EQ(s.load(second.id).install_path, custom.string());

    std::vector<UserInstance> listed = s.list();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].id, second.id);  // newest first

    // forget only hides the instance from list. Its folder and record stay, so load still works.
    s.forget(first.id);
    listed = s.list();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(s.load(first.id).id, first.id);  // a hidden instance still loads

    // remove deletes the custom folder itself and its registry entry.
    s.remove(second.id);
    EXPECT_FALSE(fs::exists(custom));
    EXPECT_FALSE(read_registry(s.root()).count(second.id));
    fs::remove_all(first_dir);
    s.remove(first.id);  // a folder already gone: nothing to do but the registry
}

TEST_F(Store, CreationRefusesBadValuesAndGuardedFolders) {
    const InstanceService s = store();
    // Plants a file so one case can pick a folder that is not empty.
    write(dir.path() / "elsewhere" / "full" / "save.dat", "x");
    struct Case {
        const char* name;
        std::string title, version, loader, loader_version, path, message;
    };
    const std::string long_name(65, 'a');
    // Each case fixes the exact message. Home itself, a folder inside the store root, a folder
    // under data/instances and the directory that holds the program folder are all refused with
    // the same guarded-folder message.
    const Case cases[] = {
        {"65 characters", long_name, "1.21.1", "vanilla", "", "", "Название сборки должно содержать 1–64 символа"},
        {"blank name", "   ", "1.21.1", "vanilla", "", "", "Название сборки должно содержать 1–64 символа"},
        {"four version groups", "a", "1.21.1.1", "vanilla", "", "", "Некорректная версия Minecraft"},
        {"pre-release", "a", "1.21-pre1", "vanilla", "", "", "Некорректная версия Minecraft"},
        {"unknown loader", "a", "1.21.1", "quilt", "", "", "Неизвестный загрузчик"},
        {"forge without version", "a", "1.21.1", "forge", "", "",
         "Для этой версии требуется указать версию загрузчика"},
        {"loader version with a path", "a", "1.21.1", "forge", "../../evil", "", "Некорректная версия загрузчика"},
        {"relative folder", "a", "1.21.1", "vanilla", "", "games/x", "Для сборки требуется полный путь к папке"},
        {"home itself", "a", "1.21.1", "vanilla", "", (dir.path() / "home").string(),
         "Нельзя использовать системную или домашнюю папку целиком"},
        {"inside the store", "a", "1.21.1", "vanilla", "", (s.root() / "x").string(),
         "Нельзя использовать системную или домашнюю папку целиком"},
        {"the worlds of the network", "a", "1.21.1", "vanilla", "", (dir.path() / "data" / "instances" / "x").string(),
         "Нельзя использовать системную или домашнюю папку целиком"},
        {"around the program", "a", "1.21.1", "vanilla", "", dir.path().string(),
         "Нельзя использовать системную или домашнюю папку целиком"},
        {"a folder with files", "a", "1.21.1", "vanilla", "", (dir.path() / "elsewhere" / "full").string(),
         "Выбранная папка уже содержит файлы"},
    };
    // Error is caught rather than ValueError, so a refusal of any Error kind counts as long as its
    // message matches.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            s.create(c.title, c.version, c.loader, c.loader_version, c.path);
            ADD_FAILURE() << "created";
        } catch (const Error& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
    // A creation that fails after its folder was registered takes the entry back.
    write(dir.path() / "elsewhere" / "a file", "");
    // The target is a regular file, not a folder, so creation throws. The next two checks expect
    // no listed instance and an empty registry afterwards.
    EXPECT_ANY_THROW(s.create("a", "1.21.1", "vanilla", "", (dir.path() / "elsewhere" / "a file").string()));
    EXPECT_TRUE(s.list().empty());
    EXPECT_TRUE(read_registry(s.root()).empty());
    // A leading ~ resolves against guarded.home, not against the real home of the user running the
    // tests.
    const UserInstance inside_home = s.create("a", "1.21.1", "vanilla", "", "~/games/mine");
    EXPECT_EQ(s.path_for(inside_home.id), dir.path() / "home" / "games" / "mine");
    // The games folder now holds the mine instance's folder, so choosing it for another instance
    // is refused.
    EXPECT_THROW(s.create("b", "1.21.1", "vanilla", "", (dir.path() / "home" / "games").string()), ValueError);
}

TEST_F(Store, LoadFindsLocalModsAndListSkipsWhatIsNotThisInstance) {
    const InstanceService s = store();
    const UserInstance made = s.create("Моды", "1.21.1", "fabric");
    const fs::path d = s.path_for(made.id);
    // Puts one JAR in each mod folder and a text file beside them, so load has to tell enabled,
    // disabled and non-mod files apart.
    write(d / "mods" / "Sodium.jar", "sodium");
    write(d / "disabled_mods" / "extra.jar", "extra");
    write(d / "mods" / "notes.txt", "not a mod");
    const UserInstance loaded = s.load(made.id);
    // Two mods are found: notes.txt is skipped, and the JAR from disabled_mods is listed second
    // with enabled false.
    ASSERT_EQ(loaded.installed_mods.size(), 2u);
    // A found JAR gets project_id "local:" plus its file name and a name without .jar. Its
    // version_id is "local:" plus the first 16 hex characters of its SHA-512.
    EXPECT_EQ(loaded.installed_mods[0].project_id, "local:Sodium.jar");
    EXPECT_EQ(loaded.installed_mods[0].name, "Sodium");
    EXPECT_EQ(loaded.installed_mods[0].version_id, "local:" + loaded.installed_mods[0].sha512.substr(0, 16));
    EXPECT_EQ(loaded.installed_mods[0].sha512.size(), 128u);
    EXPECT_FALSE(loaded.installed_mods[1].enabled);
    // A second load finds nothing new, so the log still holds a single discovery action.
    s.load(made.id);
    EXPECT_EQ(log_actions(d), (std::vector<std::string>{"instance_created", "local_mods_discovered"}));

    // A symlink among the mods makes load throw instead of hashing the file it points at outside
    // the instance.
    fs::create_symlink("/etc/hostname", d / "mods" / "linked.jar");
    EXPECT_THROW(s.load(made.id), ValueError);
    fs::remove(d / "mods" / "linked.jar");

    // A folder copied by hand carries the original's id: it is not listed, so no action on its row
    // can reach the original. A newer schema is left out too.
    fs::copy(d, s.root() / "0f1e2d3c-4b5a-4968-8776-a5b4c3d2e1f0", fs::copy_options::recursive);
    // Hand-writes a record with schema 3, one above the supported 2. The folder name and the id
    // inside agree, so only the schema keeps it out of the list.
    const std::string newer = "1a1e2d3c-4b5a-4968-8776-a5b4c3d2e1f0";
    write(s.root() / newer / RECORD_FILE, core::to_file_text(Json{{"id", newer},
                                                                  {"name", "n"},
                                                                  {"minecraft_version", "1.21"},
                                                                  {"loader", "vanilla"},
                                                                  {"schema_version", 3}}));
    // Only the real instance remains, even though the store root now holds three folders.
    const std::vector<UserInstance> listed = s.list();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].id, made.id);
}

TEST_F(Store, ModsMoveBetweenFoldersAndGoWithACopyOfTheRecordFirst) {
    const InstanceService s = store();
    const UserInstance made = s.create("Моды", "1.21.1", "fabric");
    const fs::path d = s.path_for(made.id);
    write(d / "mods" / "a.jar", "a");
    // Loads first so a.jar is in the record before it is toggled.
    s.load(made.id);
    // Disabling moves the file into disabled_mods and returns the updated record.
    UserInstance toggled = s.set_mod_enabled(made.id, "a.jar", false);
    EXPECT_TRUE(fs::exists(d / "disabled_mods" / "a.jar"));
    EXPECT_FALSE(toggled.installed_mods[0].enabled);
    try {
        // A second disable finds no a.jar in mods and throws NotFoundError, whose message is only
        // the file name.
        s.set_mod_enabled(made.id, "a.jar", false);
        ADD_FAILURE() << "disabled twice";
    } catch (const NotFoundError& error) {
        EXPECT_EQ(std::string(error.what()), "a.jar");
    }
    // A name with a path step is refused as a value error before any file is looked up.
    EXPECT_THROW(s.set_mod_enabled(made.id, "../a.jar", true), ValueError);
    // remove_mod finds the file in disabled_mods as well and deletes it there.
    const UserInstance removed = s.remove_mod(made.id, "a.jar");
    EXPECT_TRUE(removed.installed_mods.empty());
    EXPECT_FALSE(fs::exists(d / "disabled_mods" / "a.jar"));
    bool toggle_copy = false, remove_copy = false;
    // Each mod change first saves a copy of the record under MANIFEST_COPIES. The copies are told
    // apart only by the suffix of their file names.
    for (const auto& entry : fs::directory_iterator(d / MANIFEST_COPIES)) {
        const std::string name = entry.path().filename().string();
        toggle_copy = toggle_copy || name.ends_with("-before-mod-toggle.json");
        remove_copy = remove_copy || name.ends_with("-before-mod-remove.json");
    }
    EXPECT_TRUE(toggle_copy);
    EXPECT_TRUE(remove_copy);
}

TEST_F(Store, ADuplicateCopiesFilesSettingsAndModsAndAFailedOneLeavesNothing) {
    const InstanceService s = store();
    // 60 characters plus the 8-character copy suffix would exceed 64, which forces the shortening
    // checked below.
    const std::string long_name(60, 'x');
    const UserInstance made = s.create(long_name, "1.21.1", "fabric", "0.16.9");
    const fs::path d = s.path_for(made.id);
    write(d / "mods" / "a.jar", "a");
    write(d / "saves" / "World" / "region" / "r.0.0.mca", "region");
    write(d / "options.txt", "fov:90");
    // update hands the stored record to the callback and saves what it changes.
    s.update(made.id, [](UserInstance& r) {
        r.memory_mb = 8192;
        r.jvm_args = {"-XX:+UseG1GC"};
    });

    // The copy brings the loader version, settings, mods, worlds and options.txt, and logs its own
    // duplicated action.
    const UserInstance copy = s.duplicate(made.id);
    EXPECT_EQ(copy.name, std::string(56, 'x') + " — копия");  // shortened so the name fits
    EXPECT_EQ(copy.loader_version, "0.16.9");
    EXPECT_EQ(copy.memory_mb, 8192);
    EXPECT_EQ(copy.jvm_args, std::vector<std::string>{"-XX:+UseG1GC"});
    ASSERT_EQ(copy.installed_mods.size(), 1u);
    const fs::path c = s.path_for(copy.id);
    EXPECT_EQ(core::read_file(c / "saves" / "World" / "region" / "r.0.0.mca"), "region");
    EXPECT_EQ(core::read_file(c / "options.txt"), "fov:90");
    EXPECT_EQ(log_actions(c).back(), "instance_duplicated");
    // A given name is trimmed and used as it is, instead of the source name plus the suffix.
    EXPECT_EQ(s.duplicate(made.id, "  Вторая  ").name, "Вторая");

    // A directory link inside saves makes the copy throw. The count below expects no trace of the
    // failed copy among the listed instances.
    fs::create_directory_symlink(dir.path() / "elsewhere", d / "saves" / "linked");
    EXPECT_THROW(s.duplicate(made.id, "Третья"), ValueError);
    EXPECT_EQ(s.list().size(), 3u);  // the source and the two copies, nothing of the failed one
}

TEST_F(Store, RelocationMovesOrStartsAfreshAndAFailedMoveChangesNothing) {
    const InstanceService s = store();
    const UserInstance made = s.create("Переезд", "1.21.1", "fabric");
    const fs::path old_dir = s.path_for(made.id);
    write(old_dir / "mods" / "a.jar", "a");
    write(old_dir / "saves" / "World" / "level.dat", "level");
    s.load(made.id);
    const fs::path games = dir.path() / "home" / "games";

    // A link in the source fails the move before anything changes, and no staging folder stays.
    fs::create_directory_symlink(dir.path() / "elsewhere", old_dir / "saves" / "linked");
    EXPECT_THROW(s.relocate(made.id, (games / "moved").string(), true), ValueError);
    fs::remove(old_dir / "saves" / "linked");
    // The failed move left the instance where it was, and games is still empty.
    EXPECT_EQ(s.path_for(made.id), old_dir);
    EXPECT_TRUE(fs::is_empty(games));

    write(games / "full" / "x.txt", "x");
    // A target that already holds a file is refused.
    EXPECT_THROW(s.relocate(made.id, (games / "full").string(), true), ValueError);

    fs::create_directories(games / "moved");  // an empty folder is a fine target
    // A move takes the whole folder: the old one is gone, worlds and mods arrive, install_path
    // follows, and the new folder's log ends with the path change.
    const UserInstance moved = s.relocate(made.id, (games / "moved").string(), true);
    EXPECT_EQ(s.path_for(made.id), games / "moved");
    EXPECT_FALSE(fs::exists(old_dir));
    EXPECT_EQ(core::read_file(games / "moved" / "saves" / "World" / "level.dat"), "level");
    EXPECT_EQ(moved.installed_mods.size(), 1u);
    EXPECT_EQ(moved.install_path, (games / "moved").string());
    EXPECT_EQ(log_actions(games / "moved").back(), "instance_path_changed");
    // A target inside the instance's own current folder is refused.
    EXPECT_THROW(s.relocate(made.id, (games / "moved" / "inner").string(), true), ValueError);

    // With false, nothing is moved. The instance starts over in the new folder with no mods and
    // state ready, the old folder keeps its files, and no second instance appears.
    const UserInstance fresh = s.relocate(made.id, (games / "fresh").string(), false);
    EXPECT_EQ(s.path_for(made.id), games / "fresh");
    EXPECT_TRUE(fresh.installed_mods.empty());
    EXPECT_EQ(fresh.state, "ready");
    EXPECT_TRUE(fs::exists(games / "moved" / "mods" / "a.jar"));  // the old folder stays as it was
    EXPECT_EQ(s.list().size(), 1u);
}

TEST_F(Store, TwoThreadsChangingOneInstanceKeepBothChanges) {
    const InstanceService s = store();
    const UserInstance made = s.create("Гонка", "1.21.1", "vanilla");
    constexpr int ROUNDS = 40;
    // Both threads read, change and save the same record 40 times. The checks need the memory
    // thread's last value and all 40 arguments, which holds only if no save overwrote the other
    // thread's change.
    std::thread memory([&] {
        for (int i = 1; i <= ROUNDS; ++i) s.update(made.id, [&](UserInstance& r) { r.memory_mb = 4096 + i; });
    });
    std::thread args([&] {
        for (int i = 1; i <= ROUNDS; ++i)
            s.update(made.id, [&](UserInstance& r) { r.jvm_args.push_back("-Dround=" + std::to_string(i)); });
    });
    memory.join();
    args.join();
    const UserInstance result = s.load(made.id);
    EXPECT_EQ(result.memory_mb, 4096 + ROUNDS);
    EXPECT_EQ(result.jvm_args.size(), static_cast<std::size_t>(ROUNDS));
}

}  // namespace
}  // namespace korva::instances

namespace korva::instances {
namespace {

TEST_F(Store, AnInstanceWhoseGameRunsIsNeitherMovedNorDeletedNorChangedInItsMods) {
    const InstanceService s = store();
    const UserInstance instance = s.create("a", "1.21.1", "vanilla");
    write(s.path_for(instance.id) / "mods" / "a.jar", "jar");
    const std::string running = "Игра этой сборки запущена: закройте её и повторите";
    {
        // The returned object keeps the instance marked as running until it is destroyed at the
        // end of this block.
        const auto game = s.mark_running(instance.id);
        EXPECT_EQ(test::value_error_of([&] { s.remove(instance.id); }), running);
        EXPECT_EQ(
            test::value_error_of([&] { s.relocate(instance.id, (dir.path() / "elsewhere" / "a").string(), true); }),
            running);
        EXPECT_EQ(test::value_error_of([&] { s.set_mod_enabled(instance.id, "a.jar", false); }), running);
        EXPECT_EQ(test::value_error_of([&] { s.remove_mod(instance.id, "a.jar"); }), running);
        EXPECT_EQ(s.rename(instance.id, "b").name, "b");  // its record may still change
        // The refused calls left the mod file where it was.
        EXPECT_TRUE(fs::exists(s.path_for(instance.id) / "mods" / "a.jar"));
    }
    // With the mark gone, the same mod removal and deletion succeed.
    s.remove_mod(instance.id, "a.jar");
    s.remove(instance.id);
    EXPECT_TRUE(s.list().empty());
}

}  // namespace
}  // namespace korva::instances
