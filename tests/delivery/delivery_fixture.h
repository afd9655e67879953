#pragma once
// The common ground of the updater tests: a modpack service on the TLS bench, a game directory
// with a player's own files in it, and an updater wired to both with a sleeper that never waits.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/json.h"
#include "delivery/modpack_updater.h"
#include "support/error_text.h"
#include "support/pack_server.h"
#include "support/temp_dir.h"

namespace korva::delivery::testing_support {

namespace fs = std::filesystem;

// Every file below `root` with its content, directories left out; `skip` names a top-level
// entry to leave out as well.
inline std::map<std::string, std::string> files_below(const fs::path& root, std::string_view skip = {}) {
    std::map<std::string, std::string> files;
    if (!fs::exists(root)) return files;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string relative = fs::relative(it->path(), root).generic_string();
        if (!skip.empty() && (relative == skip || relative.starts_with(std::string(skip) + "/"))) {
            if (it->is_directory()) it.disable_recursion_pending();
            continue;
        }
        if (it->is_symlink())
            files[relative] = "-> " + fs::read_symlink(it->path()).string();
        else if (it->is_regular_file())
            files[relative] = test::read_text(it->path());
    }
    return files;
}

class DeliveryTest : public ::testing::Test {
protected:
    DeliveryTest() : server(bench), game(dir / "game") {}

    UpdaterOptions options() {
        UpdaterOptions out;
        out.transport = bench.transport();
        out.sleep = [this](std::chrono::milliseconds pause) { sleeps.push_back(pause); };
        return out;
    }

    ModpackUpdater updater(const fs::path& where) {
        return ModpackUpdater(
            where, [this](const std::string& line) { log.push_back(line); }, {},
            [this](const DownloadProgress& event) { events.push_back(event); }, "world", options());
    }
    ModpackUpdater updater() { return updater(game); }

    std::optional<PackRelease> update(bool force = false) {
        return updater().update_if_needed(server.manifest_url(), force);
    }

    // The player's own things, which no update may touch.
    void add_player_files() {
        test::write_text(game / "mods/own.jar", "the player's mod");
        test::write_text(game / "saves/World/level.dat", "a world");
        test::write_text(game / "options.txt", "fov:90");
    }
    void expect_player_files() const {
        EXPECT_EQ(test::read_text(game / "mods/own.jar"), "the player's mod");
        EXPECT_EQ(test::read_text(game / "saves/World/level.dat"), "a world");
        EXPECT_EQ(test::read_text(game / "options.txt"), "fov:90");
    }

    core::Json pack_json() const { return core::parse_json(test::read_text(game / ".korva-launcher/pack.json")); }
    InstallSnapshot snapshot() { return updater().delivery_snapshot(); }
    std::map<std::string, std::string> game_files() const { return files_below(game, ".korva-launcher"); }

    bool logged(std::string_view text) const {
        for (const std::string& line : log)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    test::TlsBench bench;
    test::PackServer server;
    test::TempDir dir;
    fs::path game;
    std::vector<std::string> log;
    std::vector<DownloadProgress> events;
    std::vector<std::chrono::milliseconds> sleeps;
};

}  // namespace korva::delivery::testing_support
