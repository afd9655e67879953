#include "core/path_policy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/errors.h"
#include "core/pinned_directory.h"
#include "core_test_helpers.h"
#include "support/links.h"
#include "support/temp_dir.h"

namespace korva::core {
namespace {

namespace fs = std::filesystem;
using test_helpers::expect_error;

constexpr const char* LINK_REFUSED = "Symlink/junction/reparse point is not allowed";

// A root with a real directory, links in several places, and a directory outside the root that
// the links point to.
class LinkedTree : public ::testing::Test {
protected:
    void SetUp() override {
        KORVA_SKIP_WITHOUT_LINKS();
        fs::create_directories(root / "mods");
        fs::create_directories(outside.path() / "sub");
        test::write_text(outside / "secret.txt", "outside");
        test::create_directory_link(outside.path(), root / "linked");
        test::create_directory_link(root / "mods", root / "inner-link");
        test::create_link(outside / "secret.txt", root / "mods/file-link.jar");
        test::create_directory_link(root, base.path() / "root-link");
    }

    test::TempDir base;
    test::TempDir outside;
    fs::path root = base / "root";
};

TEST_F(LinkedTree, CheckedPathRefusesALinkOnAnyLevel) {
    struct Case {
        fs::path root;
        const char* relative;
        const char* error;  // nullptr: accepted
    };
    const Case cases[] = {
        {root, "mods/sodium.jar", nullptr},
        {root, "mods/not/yet/there.jar", nullptr},
        {root, "linked/sub/a.txt", LINK_REFUSED},
        {root, "linked", LINK_REFUSED},
        {root, "inner-link/a.jar", LINK_REFUSED},  // a link is refused even when it stays inside
        {root, "mods/file-link.jar", LINK_REFUSED},
        {base / "root-link", "mods/sodium.jar", LINK_REFUSED},  // the root itself reached through a link
        {base / "root-link/mods", "sodium.jar", LINK_REFUSED},
        {root, "mods\\sodium.jar", "Invalid relative path"},
        {root, "mods/../../escape", "Invalid or ambiguous Windows path"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.root.string() + " + " + c.relative);
        if (c.error)
            expect_error<ValueError>([&] { checked_path(c.root, c.relative); }, c.error);
        else
            EXPECT_EQ(checked_path(c.root, c.relative), c.root / c.relative);
    }
}

TEST_F(LinkedTree, PinRefusesLinksAndCreatesOnlyWhenAsked) {
    expect_error<ValueError>([&] { PinnedDirectory pin(root / "linked/sub", true); }, LINK_REFUSED);
    EXPECT_FALSE(fs::exists(outside / "sub/probe"));

    try {
        PinnedDirectory pin(root / "mods/new/level");
        ADD_FAILURE() << "a missing directory was pinned";
    } catch (const FileSystemError& e) {
        EXPECT_EQ(e.code(), ENOENT);
    }
    PinnedDirectory created(root / "mods/new/level", true);
    EXPECT_TRUE(fs::is_directory(root / "mods/new/level"));
}

TEST_F(LinkedTree, PinKeepsAddressingTheDirectoryItChecked) {
    // The directory is moved away and a link to the outside put in its place after the pin:
    // work through the pin still lands in the moved directory and never behind the link.
    test::write_text(root / "mods/old.jar", "old");
    PinnedDirectory pin(root / "mods");
    fs::rename(root / "mods", root / "moved");
    test::create_directory_link(outside.path(), root / "mods");
    const auto before = test_helpers::snapshot(outside.path());

    std::vector<std::string> names = pin.list();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"file-link.jar", "old.jar"}));
    EXPECT_TRUE(pin.remove_file("old.jar"));
    EXPECT_EQ(pin.kind("sub"), EntryKind::missing);
    EXPECT_EQ(test_helpers::snapshot(outside.path()), before);
    EXPECT_FALSE(fs::exists(root / "moved/old.jar"));

    expect_error<ValueError>([&] { PinnedDirectory again(root / "mods"); }, LINK_REFUSED);
}

TEST_F(LinkedTree, RenameNeverReplacesWhatHasTheNewName) {
    test::write_text(root / "mods/a.jar", "a");
    test::write_text(root / "mods/b.jar", "b");
    const PinnedDirectory pin(root / "mods");
    EXPECT_THROW(pin.rename_entry("a.jar", "b.jar"), FileSystemError);
    EXPECT_EQ(test::read_text(root / "mods/b.jar"), "b");
    pin.rename_entry("a.jar", "c.jar");
    EXPECT_EQ(test::read_text(root / "mods/c.jar"), "a");
    EXPECT_FALSE(fs::exists(root / "mods/a.jar"));
}

TEST(ValidatePaths, RootsCompareExactlyAndDuplicatesUnderFullCaseFolding) {
    test::TempDir root;
    struct Case {
        std::vector<std::string> paths;
        const char* error;  // nullptr: accepted
    };
    const Case cases[] = {
        {{"mods/a.jar", "mods/b.jar", "config/a.jar"}, nullptr},
        {{"mods/a.jar", "mods/a.jar.disabled"}, nullptr},
        {{"mods/A.jar", "mods/a.jar"}, "Case-insensitive duplicate path"},
        {{"mods/a.jar", "mods/a.jar"}, "Case-insensitive duplicate path"},
        {{"config/STRASSE.txt", "config/straße.txt"}, "Case-insensitive duplicate path"},
        {{"config/ﬁle.txt", "config/FILE.txt"}, "Case-insensitive duplicate path"},  // ligature fi
        {{"config/\u212A.txt", "config/k.txt"}, "Case-insensitive duplicate path"},  // Kelvin sign
        {{"config/ΣΑΣ.txt", "config/σας.txt"}, "Case-insensitive duplicate path"},   // final sigma
        {{"config/\u0390.txt", "config/\u03B9\u0308\u0301.txt"}, "Case-insensitive duplicate path"},
        {{"config/\U00010400.txt", "config/\U00010428.txt"}, "Case-insensitive duplicate path"},  // Deseret
        {{"Mods/a.jar"}, "Path is outside managed roots"},
        {{"mods/a.jar", "saves/world/level.dat"}, "Path is outside managed roots"},
        {{"mods/nul.jar"}, "Invalid or ambiguous Windows path"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paths.back());
        if (c.error)
            expect_error<ValueError>([&] { validate_paths(root.path(), c.paths, {"mods", "config"}); }, c.error);
        else
            EXPECT_NO_THROW(validate_paths(root.path(), c.paths, {"mods", "config"}));
    }
    EXPECT_TRUE(fs::is_empty(root.path()));
}

TEST_F(LinkedTree, CheckedTreeRefusesTheWholeTreeForOneBadEntry) {
    test::write_text(root / "clean/a/b/c.txt", "c");
    test::write_text(root / "named/a/b/aux.txt", "device name");
    test::write_text(root / "dotted/a/trailing.", "trailing dot");
    test::write_text(root / "linking/a/b.txt", "b");
    test::create_directory_link(outside.path(), root / "linking/a/away");

    EXPECT_EQ(checked_tree(root, "clean"), root / "clean");
    EXPECT_EQ(checked_tree(root, "clean/a/b/c.txt"), root / "clean/a/b/c.txt");
    EXPECT_EQ(checked_tree(root, "missing"), root / "missing");
    expect_error<ValueError>([&] { checked_tree(root, "named"); }, "Invalid or ambiguous Windows path");
    expect_error<ValueError>([&] { checked_tree(root, "dotted"); }, "Invalid or ambiguous Windows path");
    expect_error<ValueError>([&] { checked_tree(root, "linking"); }, LINK_REFUSED);
}

}  // namespace
}  // namespace korva::core
