#pragma once
// A fixture for tests that install and start the fake game with the real Java 17: a game mirror
// on the TLS bench, a game directory, and the launcher's log lines.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/java_discovery.h"
#include "launch/minecraft_launcher.h"
#include "support/game_mirror.h"
#include "support/temp_dir.h"

namespace korva::launch::test_helpers {

class JavaGameTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::optional<std::filesystem::path> found = app::find_java(17);
        ASSERT_TRUE(found) << "OpenJDK 17 is installed by scripts/setup";
        java = found->string();
        mirror.publish_version();
    }

    MinecraftLauncher launcher() {
        return MinecraftLauncher(
            game, [this](std::string_view line) { log.emplace_back(line); }, {}, mirror.transport());
    }

    // Game 1.20.1 for "Steve" in a small heap, with the given loader (and the request's default
    // loader version when none is given).
    LaunchRequest request(const std::string& loader = "vanilla", const std::string& loader_version = "") {
        LaunchRequest r;
        r.version = "1.20.1";
        r.username = "Steve";
        r.memory_mb = 768;
        r.min_memory_mb = 256;
        r.loader = loader;
        if (!loader_version.empty()) r.loader_version = loader_version;
        r.java_path = java;
        return r;
    }

    korva::test::TlsBench bench;
    korva::test::GameMirror mirror{bench};
    korva::test::TempDir dir;
    std::filesystem::path game = dir / "game";
    std::string java;
    std::vector<std::string> log;
};

}  // namespace korva::launch::test_helpers
