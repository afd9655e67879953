// Every test process gets its own temporary home before anything reads the environment, so
// no test touches the real app data directory. CTest runs each test case in its own process.

#include <gtest/gtest.h>

#include <filesystem>

#include "core/environment.h"
#include "support/temp_dir.h"

int main(int argc, char** argv) {
    korva::test::TempDir home;
    namespace fs = std::filesystem;
    auto set = [&](const char* name, const char* sub) {
        fs::path dir = home.path() / sub;
        fs::create_directories(dir);
        korva::core::set_env(name, dir.string());
    };
#ifdef _WIN32
    set("USERPROFILE", "home");
    set("APPDATA", "home/AppData/Roaming");
    set("LOCALAPPDATA", "home/AppData/Local");
#else
    set("HOME", "home");
    set("XDG_DATA_HOME", "home/.local/share");
    set("XDG_CONFIG_HOME", "home/.config");
    set("XDG_CACHE_HOME", "home/.cache");
#endif
    if (!korva::core::env("QT_QPA_PLATFORM")) korva::core::set_env("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    return result;
}
