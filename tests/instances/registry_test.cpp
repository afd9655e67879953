// The store root's registry and hidden list: forgiving reads, whole writes.

#include <gtest/gtest.h>

#include <fstream>

#include "instances/registry.h"
#include "support/temp_dir.h"

namespace korva::instances {
namespace {

namespace fs = std::filesystem;

// Replaces the file with the raw bytes given, so a test can plant content no writer would produce.
void write(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

TEST(StoreFiles, MalformedFilesReadAsEmptyAndWritesRoundTrip) {
    test::TempDir dir;
    const fs::path root = dir.path();
    EXPECT_TRUE(read_registry(root).empty());
    EXPECT_TRUE(read_hidden(root).empty());
    // Text that is not JSON, an array, an object without instances and an instances array all read
    // as an empty registry, with no error.
    for (const char* text : {"not json", "[]", R"({"version": 1})", R"({"instances": []})"}) {
        write(root / REGISTRY_FILE, text);
        EXPECT_TRUE(read_registry(root).empty()) << text;
    }
    // The hidden list is just as forgiving: broken JSON, ids that are not an array, and a bare
    // number give an empty set.
    for (const char* text : {"{", R"({"ids": "a"})", "7"}) {
        write(root / HIDDEN_FILE, text);
        EXPECT_TRUE(read_hidden(root).empty()) << text;
    }
    // Reading drops only the entries whose value is not a string and keeps the valid one.
    write(root / REGISTRY_FILE, R"({"version": 1, "instances": {"a": "/srv/games/a", "b": 7, "c": null}})");
    EXPECT_EQ(read_registry(root), (Registry{{"a", "/srv/games/a"}}));

    // Paths with a space and Cyrillic letters must come back unchanged after a write and a read.
    const Registry registry = {{"x", root / "far away" / "инстанс"}, {"y", "/srv/y"}};
    write_registry(root, registry);
    EXPECT_EQ(read_registry(root), registry);
    // The hidden list reads back as a sorted set, so the order it was written in does not matter.
    write_hidden(root, {"b", "a"});
    EXPECT_EQ(read_hidden(root), (std::set<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace korva::instances
