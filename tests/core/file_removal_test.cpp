#include "core/file_removal.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/errors.h"
#include "core_test_helpers.h"
#include "support/links.h"
#include "support/temp_dir.h"

namespace korva::core {
namespace {

namespace fs = std::filesystem;
using test_helpers::expect_error;
using test_helpers::snapshot;

TEST(UnlinkFile, DeletesOneFileAndKnowsWhenMissingIsFine) {
    test::TempDir dir;
    test::write_text(dir / "mods/a.jar", "a");
    unlink_file(dir / "mods/a.jar");
    EXPECT_FALSE(fs::exists(dir / "mods/a.jar"));

    unlink_file(dir / "mods/a.jar", true);
    unlink_file(dir / "absent/deeper/a.jar", true);
    try {
        unlink_file(dir / "mods/a.jar");
        ADD_FAILURE() << "a missing file was deleted quietly";
    } catch (const FileSystemError& e) {
        EXPECT_EQ(e.code(), ENOENT);
    }
    EXPECT_THROW(unlink_file(dir / "mods"), FileSystemError);  // a directory is not a file
    EXPECT_TRUE(fs::is_directory(dir / "mods"));
}

TEST(UnlinkFile, RefusesALinkInsteadOfDeletingIt) {
    KORVA_SKIP_WITHOUT_LINKS();
    test::TempDir dir;
    test::TempDir outside;
    test::write_text(outside / "keep.txt", "keep");
    fs::create_directories(dir / "mods");
    test::create_link(outside / "keep.txt", dir / "mods/a.jar");
    test::create_directory_link(outside.path(), dir / "linked");
    expect_error<ValueError>([&] { unlink_file(dir / "mods/a.jar"); }, "Symlink/junction/reparse point is not allowed");
    expect_error<ValueError>([&] { unlink_file(dir / "linked/keep.txt"); },
                             "Symlink/junction/reparse point is not allowed");
    EXPECT_TRUE(fs::is_symlink(dir / "mods/a.jar"));
    EXPECT_EQ(test::read_text(outside / "keep.txt"), "keep");
}

TEST(RemoveOwnedTree, RemovesAWholeTreeAndAcceptsAMissingOne) {
    test::TempDir dir;
    test::write_text(dir / "instances/world/mods/a.jar", "a");
    test::write_text(dir / "instances/world/config/deep/b.toml", "b");
    fs::create_directories(dir / "instances/world/empty");
    test::write_text(dir / "instances/other/keep.txt", "keep");
    remove_owned_tree(dir.path(), "instances/world");
    EXPECT_EQ(snapshot(dir.path()),
              (std::map<std::string, std::string>{
                  {"instances", "<dir>"}, {"instances/other", "<dir>"}, {"instances/other/keep.txt", "keep"}}));
    remove_owned_tree(dir.path(), "instances/world");
    remove_owned_tree(dir.path(), "never/was");
}

TEST(RemoveOwnedTree, RefusesBeforeDeletingAnything) {
    test::TempDir outside;
    test::write_text(outside / "keep.txt", "keep");
    struct Case {
        const char* label;
        std::function<void(const fs::path&)> plant;
        const char* error;
        bool link = false;
    };
    std::vector<Case> cases = {
        {"link to the outside",
         [&](const fs::path& tree) { test::create_directory_link(outside.path(), tree / "z/away"); },
         "Symlink/junction/reparse point is not allowed", true},
    };
#ifndef _WIN32
    // Windows itself opens a file of a device's name as the device, so no such tree can be read
    // back there; the name rule that refuses it is the same on every system.
    cases.push_back({"device name deep down", [](const fs::path& tree) { test::write_text(tree / "z/y/aux.txt", "x"); },
                     "Invalid or ambiguous Windows path"});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.link && !test::links_available()) continue;  // this system makes no links
        test::TempDir dir;
        const fs::path tree = dir / "world";
        // Harmless entries beside the bad one on every level, so that removing without the
        // preflight would delete something first whatever order the directory lists in.
        test::write_text(tree / "a.txt", "a");
        test::write_text(tree / "b/c.txt", "c");
        test::write_text(tree / "z/ok.txt", "ok");
        test::write_text(tree / "z/y/ok.txt", "ok");
        c.plant(tree);
        const auto before = snapshot(dir.path());
        expect_error<ValueError>([&] { remove_owned_tree(dir.path(), "world"); }, c.error);
        EXPECT_EQ(snapshot(dir.path()), before);
    }
    EXPECT_EQ(snapshot(outside.path()), (std::map<std::string, std::string>{{"keep.txt", "keep"}}));
}

TEST(RemoveOwnedTree, RemovesOnlyDirectories) {
    test::TempDir dir;
    test::write_text(dir / "world", "a file");
    expect_error<ValueError>([&] { remove_owned_tree(dir.path(), "world"); },
                             "Unsafe reparse point/non-directory in I/O path");
    EXPECT_EQ(test::read_text(dir / "world"), "a file");
}

}  // namespace
}  // namespace korva::core
