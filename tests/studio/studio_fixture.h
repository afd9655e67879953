#pragma once
// A creator's project for the studio tests: one Fabric instance in a store in a temporary folder,
// mod JARs built in the test, pictures drawn in the test.

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QString>
#include <filesystem>
#include <functional>
#include <string>

#include "core/json.h"
#include "core/path_text.h"
#include "instances/instance_store.h"
#include "instances/instance_test_helpers.h"
#include "studio/studio_service.h"
#include "support/temp_dir.h"
#include "support/zip_archive.h"

namespace korva::studio::test_fixture {

// A Fabric mod descriptor declaring `id`, with `extra` JSON members after it.
inline std::string fabric_mod(const std::string& id, const std::string& extra = {}) {
    return "{\"schemaVersion\": 1, \"id\": \"" + id + "\"" + (extra.empty() ? "" : ", " + extra) + "}";
}

// The project itself, for tables that build a fresh one per case.
class StudioProject {
public:
    StudioProject()
        : store_(dir_ / "store", instances::test_helpers::guarded_in(dir_.path())),
          studio_(store_, Capabilities("creator")) {
        id_ = store_.create("Остров", "1.21.1", "fabric", "0.16.5").id;
        home_ = store_.path_for(id_);
    }
    virtual ~StudioProject() = default;

    // Puts a mod JAR with these members into `mods` (or `disabled_mods`) and lets the record find it.
    void add_mod(const std::string& filename, const test::ZipMembers& members, bool enabled = true) {
        test::write_text(home_ / (enabled ? "mods" : "disabled_mods") / filename, test::zip_archive(members));
        store_.load(id_);
    }
    void add_fabric_mod(const std::string& filename, const std::string& id, const std::string& extra = {}) {
        add_mod(filename, {{"fabric.mod.json", fabric_mod(id, extra)}});
    }
    void write(const std::string& relative, const std::string& bytes) { test::write_text(home_ / relative, bytes); }

    // A PNG of the given size at `path`, answered as UTF-8 text for a project's presentation.
    static std::string picture(const std::filesystem::path& path, int width, int height) {
        std::filesystem::create_directories(path.parent_path());
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(QColor(40, 90, 160));
        EXPECT_TRUE(image.save(QString::fromStdString(core::utf8_of(path)), "PNG"));
        return core::utf8_of(path);
    }

    void save_project(const std::function<void(core::Json&)>& change) {
        core::Json project = studio_.load(id_);
        change(project);
        studio_.save(id_, project);
    }

    void metadata(const std::string& key, const std::string& value) {
        save_project([&](core::Json& project) { project["metadata"][key] = value; });
    }
    void presentation(const std::string& key, const std::string& value) {
        save_project([&](core::Json& project) { project["presentation"][key] = value; });
    }

    test::TempDir dir_;
    instances::InstanceService store_;
    StudioService studio_;
    std::string id_;
    std::filesystem::path home_;
};

class StudioFixture : public ::testing::Test, public StudioProject {};

}  // namespace korva::studio::test_fixture
