#include "app/platform.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "app/storage_root.h"
#include "core/errors.h"
#include "support/temp_dir.h"

namespace korva::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::TempDir;

TEST(Platform, IdsFollowTheMachine) {
    EXPECT_EQ(platform_id(), "linux");
    const std::pair<const char*, const char*> machines[] = {
        {"AARCH64", "arm64"}, {"arm64", "arm64"}, {"x86_64", "x64"}, {"i686", "x64"}, {"", "x64"}};
    for (const auto& [machine, id] : machines) EXPECT_EQ(architecture_for_machine(machine), id) << machine;
    EXPECT_TRUE(architecture_id() == "x64" || architecture_id() == "arm64");
}

TEST(Platform, FileManagerGetsTheResolvedFolderAndIsNotWaitedFor) {
    TempDir dir;
    fs::create_directories(dir / "bin");
    fs::create_directories(dir / "worlds" / "main");
    test::write_text(dir / "bin" / "xdg-open",
                     "#!/bin/sh\nprintf '%s' \"$1\" > \"$1/opened.part\"\n"
                     "mv \"$1/opened.part\" \"$1/opened\"\nsleep 30\n");
    fs::permissions(dir / "bin" / "xdg-open", fs::perms::owner_all);
    ::setenv("PATH", ((dir / "bin").string() + ":/usr/bin:/bin").c_str(), 1);
    fs::current_path(dir.path());

    auto started = std::chrono::steady_clock::now();
    open_in_file_manager("worlds/./main");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);  // the opener sleeps for 30
    fs::path marker = dir / "worlds" / "main" / "opened";
    for (int i = 0; i < 100 && !fs::exists(marker); ++i) std::this_thread::sleep_for(50ms);
    EXPECT_EQ(test::read_text(marker), fs::canonical(dir / "worlds" / "main").string());
}

TEST(StorageRoot, WritableFolderIsPreparedAndKeepsNoProbe) {
    TempDir dir;
    fs::path root = dir / "games" / "korva";
    EXPECT_EQ(validate_storage(root), root);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"instances", "user-instances"}));
    EXPECT_EQ(validate_storage(root.string() + "/"), root);  // again, over what is there
}

TEST(StorageRoot, RefusalsLeaveTheDiskUntouched) {
    TempDir dir;
    fs::create_directories(dir / "real");
    fs::create_directory_symlink(dir / "real", dir / "link");
    fs::current_path(dir.path());

    try {
        validate_storage("games");
        ADD_FAILURE() << "a relative root was accepted";
    } catch (const ValueError& e) {
        EXPECT_STREQ(e.what(), "Укажите полный путь к папке сборок.");
    }
    EXPECT_FALSE(fs::exists(dir / "games"));

    EXPECT_THROW(validate_storage(dir / "link" / "games"), ValueError);
    EXPECT_TRUE(fs::is_empty(dir / "real"));
}

}  // namespace
}  // namespace korva::app
