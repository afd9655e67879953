#include "app/config.h"

#include <gtest/gtest.h>

#include "core/errors.h"
#include "support/temp_dir.h"

namespace korva::app {
namespace {

namespace fs = std::filesystem;
using core::Json;
using test::TempDir;

const std::vector<std::string> IDS = {"main", "building", "mossglen", "duskmoore", "tech"};

std::vector<fs::path> backups_in(const fs::path& dir) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().string().ends_with(".backup.json")) found.push_back(entry.path());
    return found;
}

TEST(ConfigMigration, MissingFileGetsDefaultsAndNoBackup) {
    TempDir dir;
    fs::path file = dir / "launcher.json";
    Json config = migrate_private_config(file, IDS);
    EXPECT_EQ(config["configVersion"], 2);
    EXPECT_EQ(config["pinnedWorlds"], Json(IDS));
    EXPECT_EQ(config["selectedWorld"], "main");
    EXPECT_EQ(config["recentWorlds"], Json::array());
    EXPECT_EQ(config["backupRetention"], 5);
    EXPECT_EQ(config["developer"], Json::parse(R"({"showPerformanceOverlay": false})"));
    EXPECT_EQ(config["launcherAfterLaunch"], "keep_open");
    EXPECT_EQ(config["worldsFeedUrl"], "");
    EXPECT_TRUE(backups_in(dir.path()).empty());
    EXPECT_EQ(core::parse_json(test::read_text(file)), config);
    EXPECT_EQ(test::read_text(file).back(), '}');  // no trailing newline
}

TEST(ConfigMigration, VersionOneKeepsValuesBacksUpOnceAndSecondRunIsQuiet) {
    TempDir dir;
    fs::path file = dir / "launcher.json";
    const std::string old = "{\"memory\": 8192, \"developer\": \"on\", \"videoMuted\": \"yes\"}";
    test::write_text(file, old);

    Json config = migrate_private_config(file, IDS);
    EXPECT_EQ(config["memory"], 8192);
    EXPECT_EQ(config["configVersion"], 2);
    EXPECT_EQ(config["developer"], Json::parse(R"({"showPerformanceOverlay": false})"));
    EXPECT_EQ(config["videoMuted"], "yes");  // present keys keep their values, whatever their type
    migrate_private_config(file, IDS);       // same second: already version 2, no second backup

    auto backups = backups_in(dir.path());
    ASSERT_EQ(backups.size(), 1u);
    std::string name = backups[0].filename().string();
    EXPECT_TRUE(name.starts_with("launcher.v1.")) << name;
    EXPECT_EQ(name.size(), std::string("launcher.v1.20250301T140502Z.backup.json").size()) << name;
    EXPECT_EQ(test::read_text(backups[0]), old);
}

TEST(ConfigMigration, DamagedFileIsBackedUpAndReplaced) {
    TempDir dir;
    fs::path file = dir / "launcher.json";
    test::write_text(file, "{not json");
    Json config = migrate_private_config(file, IDS);
    EXPECT_EQ(config["configVersion"], 2);
    auto backups = backups_in(dir.path());
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(test::read_text(backups[0]), "{not json");
}

TEST(ConfigMigration, NewerOrUnreadableVersionIsRefusedAndFileUntouched) {
    struct Case {
        const char* content;
        const char* message;
    };
    const Case cases[] = {
        {R"({"configVersion": 3, "memory": 1})", "Конфигурация версии 3 новее поддерживаемой 2"},
        {R"({"configVersion": "three"})", "Неизвестная версия конфигурации: three"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        fs::path file = dir / "launcher.json";
        test::write_text(file, c.content);
        try {
            migrate_private_config(file, IDS);
            ADD_FAILURE() << "accepted " << c.content;
        } catch (const ValueError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_EQ(test::read_text(file), c.content);
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    }
}

TEST(LoadConfig, AnythingButAnObjectReadsEmpty) {
    TempDir dir;
    EXPECT_EQ(load_config(dir / "missing.json"), Json::object());
    for (const char* content : {"[1, 2]", "nonsense", "\"text\"", ""}) {
        test::write_text(dir / "launcher.json", content);
        EXPECT_EQ(load_config(dir / "launcher.json"), Json::object()) << content;
    }
    test::write_text(dir / "launcher.json", R"({"memory": 6144})");
    EXPECT_EQ(load_config(dir / "launcher.json")["memory"], 6144);
}

TEST(RememberWorld, PutsTheWorldFirstKeepsOtherTextsAndCuts) {
    Json config = Json::parse(R"({"recentWorlds": ["b", 7, "a", "b"]})");
    remember_world(config, "a");
    EXPECT_EQ(config["recentWorlds"], Json::parse(R"(["a", "b", "b"])"));
    EXPECT_EQ(config["selectedWorld"], "a");

    Json many = Json::parse(R"({"recentWorlds": ["o1","o2","o3","o4","o5","o6","o7","o8","o9"]})");
    remember_world(many, "new");
    EXPECT_EQ(many["recentWorlds"], Json::parse(R"(["new","o1","o2","o3","o4","o5","o6","o7"])"));

    Json odd = Json::parse(R"({"recentWorlds": "not a list"})");
    remember_world(odd, "x");
    EXPECT_EQ(odd["recentWorlds"], Json::parse(R"(["x"])"));
}

TEST(AppDataDir, FollowsXdgDataHomeOrHome) {
    const std::string saved = std::getenv("XDG_DATA_HOME");
    ::setenv("XDG_DATA_HOME", "/tmp/xdg-data", 1);
    EXPECT_EQ(compute_app_data_dir(), fs::path("/tmp/xdg-data/korva-launcher"));
    // An empty or relative value counts as unset.
    for (const char* ignored : {"", "relative/data"}) {
        ::setenv("XDG_DATA_HOME", ignored, 1);
        EXPECT_EQ(compute_app_data_dir(), fs::path(std::getenv("HOME")) / ".local/share/korva-launcher") << ignored;
    }
    ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
}

}  // namespace
}  // namespace korva::app
