// Paths checked as a set before any is written: the one named is a path that cannot stand beside
// the others, and a set without a clash passes whatever its shape.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/file_set.h"

namespace korva::core {
namespace {

TEST(FileSet, TheLaterOfTwoClashingPathsIsNamed) {
    const std::string long_name(MAX_NAME_BYTES + 1, 'n');
    std::string long_path;
    while (long_path.size() <= MAX_RELATIVE_PATH_BYTES) long_path += "dir/";
    long_path += "f";
    const struct {
        std::vector<std::string> paths;
        std::optional<std::size_t> named;
    } cases[] = {
        {{"mods/a.jar", "mods/b.jar", "config/a.toml", "mods-extra/a.jar", "mods.txt"}, std::nullopt},
        {{"mods/a.jar", "mods/a.jar/b.txt"}, 1},
        {{"mods/a.jar/b.txt", "mods/a.jar"}, 1},
        {{"mods", "mods/a.jar"}, 1},
        {{"config/x", "mods/A.jar", "mods/a.jar/b.txt"}, 2},
        {{"Straße.txt", "STRASSE.TXT"}, 1},
        {{"a/b", "a-b", "a/b"}, 2},
        {{"a", "b/" + long_name}, 1},
        {{long_path}, 0},
        {{std::string(MAX_NAME_BYTES, 'n'), "x/" + std::string(MAX_NAME_BYTES, 'n')}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(first_unwritable_path(c.paths), c.named) << ::testing::PrintToString(c.paths);
}

}  // namespace
}  // namespace korva::core
