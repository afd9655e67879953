// What interrupted and superseded work leaves in the state directory: temporaries of killed
// downloads and state writes go when interrupted work is settled, and the downloads of releases
// no longer installed go after a successful update.

#include <gtest/gtest.h>

#include "delivery/curseforge_importer.h"
#include "delivery/delivery_fixture.h"

namespace korva::delivery {
namespace {

namespace fs = std::filesystem;
using testing_support::DeliveryTest;

class Leftovers : public DeliveryTest {
protected:
    fs::path state_dir() const { return game / ".korva-launcher"; }

    // Temporaries a kill leaves, and look-alikes that are not ours to remove.
    void plant() {
        for (const char* name : {"pack-0123456789ab.part", "pack-state-0123456789ab.tmp", "pack-notes.part",
                                 "pack-state-notes.tmp", "notes.tmp"})
            test::write_text(state_dir() / name, "left behind");
    }
    void expect_only_look_alikes_kept() const {
        EXPECT_FALSE(fs::exists(state_dir() / "pack-0123456789ab.part"));
        EXPECT_FALSE(fs::exists(state_dir() / "pack-state-0123456789ab.tmp"));
        for (const char* name : {"pack-notes.part", "pack-state-notes.tmp", "notes.tmp"})
            EXPECT_TRUE(fs::exists(state_dir() / name)) << name;
    }

    std::vector<std::string> stage_keys() const {
        std::vector<std::string> keys;
        if (!fs::exists(state_dir() / "staging")) return keys;
        for (const auto& entry : fs::directory_iterator(state_dir() / "staging"))
            keys.push_back(entry.path().filename().string());
        return keys;
    }
};

TEST_F(Leftovers, TemporariesOfKilledWorkGoWhenAnUpdateOrAnImportSettlesIt) {
    server.publish("1.0", {{"mods/a.jar", "a1"}});
    update();
    plant();
    update();
    expect_only_look_alikes_kept();

    plant();
    CurseForgeImporter importer(game, "korva-test", [](const std::string&) {});
    EXPECT_FALSE(importer.verify());  // nothing imported here; the settling happens all the same
    expect_only_look_alikes_kept();
}

TEST_F(Leftovers, StageFilesOfAReleaseNeverInstalledGoAfterTheNextSuccessfulUpdate) {
    server.publish("1.0", {{"mods/a.jar", "a1"}});
    update();
    // Release 2.0 fails half-way: a.jar is downloaded and staged, b.jar never comes.
    server.publish("2.0", {{"mods/a.jar", "a2"}, {"mods/b.jar", "b2"}});
    server.intercept(test::PackServer::file_path("2.0", "mods/b.jar"),
                     [](const httplib::Request&, httplib::Response& res) {
                         res.status = 503;
                         return true;
                     });
    EXPECT_ANY_THROW(update());
    EXPECT_FALSE(stage_keys().empty());

    server.publish("3.0", {{"mods/a.jar", "a3"}});
    update();
    EXPECT_EQ(test::read_text(game / "mods/a.jar"), "a3");
    EXPECT_TRUE(stage_keys().empty());
}

}  // namespace
}  // namespace korva::delivery
