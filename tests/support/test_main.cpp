// Every test process gets its own temporary home before anything reads the environment, so
// no test touches the real app data directory. CTest runs each test case in its own process.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "support/temp_dir.h"

int main(int argc, char** argv) {
    korva::test::TempDir home;
    namespace fs = std::filesystem;
    auto set = [&](const char* name, const char* sub) {
        fs::path dir = home.path() / sub;
        fs::create_directories(dir);
        ::setenv(name, dir.c_str(), 1);
    };
    set("HOME", "home");
    set("XDG_DATA_HOME", "home/.local/share");
    set("XDG_CONFIG_HOME", "home/.config");
    set("XDG_CACHE_HOME", "home/.cache");
    if (!::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    return result;
}
