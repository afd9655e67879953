// The archive form end to end: install, verification without a download, repair from the
// cached archive, delete lists, and hostile or damaged archives that must change nothing.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "core/errors.h"
#include "delivery/delivery_fixture.h"
#include "delivery/zip_fixtures.h"

namespace korva::delivery {
namespace {

namespace fs = std::filesystem;
using core::Json;
using test::error_of;
using testing_support::DeliveryTest;
using testing_support::files_below;
using testing_support::lying_archive;
using testing_support::zip_archive;
using testing_support::zip_tool_archive;

class ArchiveForm : public DeliveryTest {
protected:
    std::vector<std::string> state_entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(game / ".korva-launcher"))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(ArchiveForm, InstallsThenVerifiesThenRepairsFromTheCachedArchive) {
    const fs::path tree = dir / "tree";
    test::write_text(tree / "mods/alpha.jar", "alpha");
    test::write_text(tree / "config/x/y.cfg", "y = 1");
    test::write_text(tree / "korva-rc-version.txt", "2.0");
    test::write_text(tree / ".vivuzuvi-optional-mods.txt", "\xEF\xBB\xBFmods/OptiFine.jar\n\n  mods/Extra.JAR  \r\n");
    test::write_text(tree / "README.md", "not installed");
    test::write_text(tree / "saves/Evil/level.dat", "not installed");
    add_player_files();
    server.publish_archive("2.0", zip_tool_archive(tree));

    update();
    EXPECT_EQ(game_files(), (std::map<std::string, std::string>{{"config/x/y.cfg", "y = 1"},
                                                                {"mods/alpha.jar", "alpha"},
                                                                {"mods/own.jar", "the player's mod"},
                                                                {"options.txt", "fov:90"},
                                                                {"saves/World/level.dat", "a world"}}));
    const Json state = pack_json();
    std::vector<std::string> keys;
    for (const auto& [key, value] : state.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"version", "sha256", "url", "managed_files", "optional_mods"}));
    EXPECT_EQ(state["managed_files"].size(), 2u);
    EXPECT_EQ(state["optional_mods"], Json::array({"extra.jar", "optifine.jar"}));
    EXPECT_EQ(state_entries(),
              (std::vector<std::string>{"delivery-state.json", "pack-2.0.zip", "pack.json", "update.lock"}));
    EXPECT_EQ(snapshot().state, InstallState::READY);
    EXPECT_TRUE(logged("Сборка 2.0 установлена"));

    std::size_t before = server.request_count();
    update();
    EXPECT_EQ(server.request_count(), before + 1);
    EXPECT_TRUE(logged("Сборка проверена — все моды актуальны"));

    // A deleted managed file comes back from the cached archive: still one request.
    fs::remove(game / "mods/alpha.jar");
    before = server.request_count();
    update();
    EXPECT_EQ(server.request_count(), before + 1);
    EXPECT_EQ(test::read_text(game / "mods/alpha.jar"), "alpha");
    EXPECT_TRUE(logged("Восстанавливаю отсутствующие или изменённые файлы сборки…"));
    expect_player_files();
}

TEST_F(ArchiveForm, DeleteListRemovesOnlyWhatItNames) {
    server.publish_archive("1", zip_archive({{"mods/a.jar", "a1"}, {"mods/b.jar", "b1"}, {"mods/c.jar", "c1"}}));
    update();
    server.publish_archive(
        "2", zip_archive({{"mods/a.jar", "a2"}, {".vivuzuvi-delete.txt", "mods/b.jar\nsaves/World/level.dat\n"}}));
    update();
    EXPECT_EQ(test::read_text(game / "mods/a.jar"), "a2");
    EXPECT_FALSE(fs::exists(game / "mods/b.jar"));
    EXPECT_EQ(test::read_text(game / "mods/c.jar"), "c1");  // not named: stays
    EXPECT_EQ(pack_json()["version"], "2");
    // The archive of the release no longer installed goes; the installed one stays as the cache.
    EXPECT_EQ(state_entries(),
              (std::vector<std::string>{"delivery-state.json", "pack-2.zip", "pack.json", "update.lock"}));
}

TEST_F(ArchiveForm, APeerDrippingBytesIsCutOffWhenTheBudgetRunsOut) {
    server.publish_archive("1", std::string(2000, 'x'));
    server.intercept("/f/archives/pack-1.zip", [](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(2000, "application/octet-stream",
                                 [](std::size_t, std::size_t, httplib::DataSink& sink) {
                                     std::this_thread::sleep_for(std::chrono::milliseconds(20));
                                     return sink.write("x", 1);
                                 });
        return true;
    });
    UpdaterOptions limited = options();
    limited.archive_budget = std::chrono::milliseconds(300);
    ModpackUpdater updater(
        game, [](const std::string&) {}, {}, {}, "world", limited);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(error_of<TimeoutError>([&] { updater.update_if_needed(server.manifest_url()); }),
              "Pack download deadline exceeded");
    // The whole body would take 40 seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_EQ(snapshot().state, InstallState::FAILED);
    EXPECT_EQ(state_entries(), (std::vector<std::string>{"delivery-state.json", "update.lock"}));
}

TEST_F(ArchiveForm, HostileArchivesAreRefusedAndChangeNothing) {
    const fs::path link_tree = dir / "link-tree";
    test::write_text(link_tree / "mods/fine.jar", "fine");
    fs::create_directories(link_tree / "mods");
    fs::create_symlink("/etc/passwd", link_tree / "mods/link.jar");
    const std::uint32_t mib = 1024 * 1024;
    const std::string long_name = std::string(252, 'a') + ".jar";  // one byte over a file name's limit

    const struct {
        std::string name;
        std::function<std::string()> archive;
        std::string message;
    } cases[] = {
        {"parent",
         [] {
             return zip_archive({{"mods/ok.jar", "ok"}, {"../evil.jar", "x"}});
         },
         "Опасный путь в архиве: ../evil.jar"},
        {"backslashes",
         [] {
             return zip_archive({{"mods\\..\\..\\evil.jar", "x"}});
         },
         "Опасный путь в архиве: mods\\..\\..\\evil.jar"},
        {"drive",
         [] {
             return zip_archive({{"C:/Windows/evil.dll", "x"}});
         },
         "Опасный путь в архиве: C:/Windows/evil.dll"},
        {"absolute",
         [] {
             return zip_archive({{"/etc/evil", "x"}});
         },
         "Опасный путь в архиве: /etc/evil"},
        {"case duplicates",
         [] {
             return zip_archive({{"mods/A.jar", "1"}, {"mods/a.jar", "2"}});
         },
         "Case-insensitive duplicate path"},
        {"a file where another member needs a folder",
         [] {
             return zip_archive({{"mods/a.jar/b.txt", "b"}, {"mods/a.jar", "a"}});
         },
         "Опасный путь в архиве: mods/a.jar"},
        {"file name too long",
         [&] {
             return zip_archive({{"mods/" + long_name, "x"}});
         },
         "Опасный путь в архиве: mods/" + long_name},
        {"device name",
         [] {
             return zip_archive({{"mods/aux.jar", "x"}});
         },
         "Invalid or ambiguous Windows path"},
        {"link member", [&] { return zip_tool_archive(link_tree); }, "Symlink/junction/reparse point is not allowed"},
        {"oversize member",
         [&] {
             return lying_archive({{"mods/huge.jar", 2048 * mib}});
         },
         "Archive file exceeds size limit"},
        {"oversize total",
         [&] {
             return lying_archive({{"mods/1.jar", 900 * mib},
                                   {"mods/2.jar", 900 * mib},
                                   {"mods/3.jar", 900 * mib},
                                   {"mods/4.jar", 900 * mib}});
         },
         "Распакованный архив слишком большой"},
        {"delete list outside the transaction's roots",
         [] {
             return zip_archive({{"mods/a.jar", "a2"}, {".vivuzuvi-delete.txt", "korva-rc-version.txt\n"}});
         },
         "Path is outside managed roots"},
        {"dangerous delete list",
         [] {
             return zip_archive({{".vivuzuvi-delete.txt", "mods/../../x\n"}});
         },
         "Опасный путь в архиве: mods/../../x"},
    };
    add_player_files();
    server.publish_archive("1", zip_archive({{"mods/a.jar", "a1"}}));
    update();
    const auto installed = game_files();
    const std::string state = test::read_text(game / ".korva-launcher/pack.json");
    for (const auto& c : cases) {
        server.publish_archive("2", c.archive());
        EXPECT_EQ(error_of([&] { update(); }), c.message) << c.name;
        EXPECT_EQ(game_files(), installed) << c.name;
        EXPECT_EQ(test::read_text(game / ".korva-launcher/pack.json"), state) << c.name;
        EXPECT_FALSE(fs::exists(game / ".korva-launcher/file-transaction")) << c.name;
        for (const std::string& name : state_entries()) EXPECT_FALSE(name.starts_with("korva-update-")) << c.name;
        EXPECT_EQ(snapshot().state, InstallState::FAILED) << c.name;
    }
}

TEST_F(ArchiveForm, VersionThatAddsAPathLevelAndDamagedDownloadsAreRefused) {
    const std::string archive = zip_archive({{"mods/a.jar", "a"}});
    server.publish_archive("1/2", archive);
    EXPECT_EQ(error_of<ValueError>([&] { update(); }), "Invalid relative path");
    EXPECT_EQ(server.file_host().request_count(), 0u);

    server.publish_archive("3", archive);
    server.serve("/f/archives/pack-3.zip", archive + "trailing");
    EXPECT_EQ(error_of<ValueError>([&] { update(); }), "SHA-256 сборки не совпадает. Обновление отменено.");
    const InstallSnapshot stored = snapshot();
    EXPECT_EQ(stored.state, InstallState::FAILED);
    EXPECT_EQ(stored.error_kind, "integrity");
    EXPECT_EQ(state_entries(), (std::vector<std::string>{"delivery-state.json", "update.lock"}));
    EXPECT_FALSE(fs::exists(game / "mods"));
}

}  // namespace
}  // namespace korva::delivery
