#pragma once
// The common ground of the pack import tests: CurseForge on the TLS bench, a game directory,
// pack archives made with the zip tool, and importers wired to both with a sleeper that only
// records its pauses.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/environment.h"
#include "core/json.h"
#include "delivery/curseforge_endpoints.h"
#include "delivery/curseforge_importer.h"
#include "delivery/curseforge_server.h"
#include "delivery/delivery_fixture.h"
#include "delivery/zip_fixtures.h"
#include "support/error_text.h"
#include "support/temp_dir.h"

namespace korva::delivery::testing_support {

// A small real jar: a ZIP with a manifest and one class-sized member, distinct per `tag`.
inline std::string jar_bytes(const std::string& tag) {
    return zip_archive({{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n"}, {"k/" + tag + ".class", "class " + tag}});
}

// A pack file reference; `sha256` empty leaves it out, so the API's metadata applies.
inline core::Json reference(std::int64_t project, std::int64_t file, const std::string& sha256 = {}) {
    core::Json out = {{"projectID", project}, {"fileID", file}, {"required", true}};
    if (!sha256.empty()) out["sha256"] = sha256;
    return out;
}

class ImportTest : public ::testing::Test {
protected:
    ImportTest() : curseforge(bench), game(dir / "worlds" / "game") {
        core::set_env(API_KEY_VARIABLE, curseforge.api_key());
    }

    ImporterOptions options() {
        ImporterOptions out;
        out.transport = bench.transport();
        out.sleep = [this](std::chrono::milliseconds pause) { sleeps.push_back(pause); };
        return out;
    }

    CurseForgeImporter importer(const std::string& pack_id = "korva-test") {
        return CurseForgeImporter(
            game, pack_id, [this](const std::string& line) { log.push_back(line); },
            [this](std::int64_t done, std::int64_t total) { progress.emplace_back(done, total); }, options());
    }

    // A pack archive made by the zip tool from a manifest listing `files` and the given
    // overrides (path below the overrides folder -> content).
    std::filesystem::path pack(const std::string& name, const core::Json& files,
                               const std::map<std::string, std::string>& overrides = {},
                               const std::string& overrides_folder = "overrides") {
        const std::filesystem::path tree = dir / ("tree-" + name);
        core::Json manifest = {{"minecraft",
                                {{"version", "1.21.1"},
                                 {"modLoaders", core::Json::array({{{"id", "fabric-0.19.3"}, {"primary", true}}})}}},
                               {"manifestType", "minecraftModpack"},
                               {"name", "Test Pack"},
                               {"files", files},
                               {"overrides", overrides_folder}};
        test::write_text(tree / "manifest.json", manifest.dump(2));
        for (const auto& [path, content] : overrides) test::write_text(tree / overrides_folder / path, content);
        const std::filesystem::path archive = dir / (name + ".zip");
        test::write_text(archive, zip_tool_archive(tree));
        return archive;
    }

    std::filesystem::path write_archive(const std::string& name, const std::string& bytes) {
        const std::filesystem::path archive = dir / (name + ".zip");
        test::write_text(archive, bytes);
        return archive;
    }

    core::Json state() const {
        return core::parse_json(test::read_text(game / ".korva-launcher/korva-pack-manifest.json"));
    }
    std::map<std::string, std::string> game_files() const { return files_below(game, ".korva-launcher"); }

    test::TlsBench bench;
    test::CurseForgeServer curseforge;
    test::TempDir dir;
    std::filesystem::path game;
    std::vector<std::string> log;
    std::vector<std::pair<std::int64_t, std::int64_t>> progress;
    std::vector<std::chrono::milliseconds> sleeps;
};

}  // namespace korva::delivery::testing_support
