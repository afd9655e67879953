// Names from players, catalogues and archives before they reach the file system.

#include <gtest/gtest.h>

#include "core/errors.h"
#include "instances/names.h"

namespace korva::instances {
namespace {

// The accepted names are expected back byte for byte, so these cases ask for validation, not
// rewriting. Every refused form must throw ValueError: empty and dot names, a parent step, a
// forward or back slash, a drive prefix, a non-ASCII letter and a line break.
TEST(Names, FileNamesAreBareAndPlain) {
    for (const char* good : {"sodium-fabric-0.6.0+mc1.21.1.jar", "Mod (1).jar", "a_b.jar"}) {
        SCOPED_TRACE(good);
        EXPECT_EQ(safe_filename(good), good);
    }
    for (const char* bad : {"", ".", "..", "../x.jar", "mods/x.jar", "C:x.jar", "x\\y.jar", "мод.jar", "a\nb.jar"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(safe_filename(bad), ValueError);
    }
}

TEST(Names, InstanceNamesCountCharactersAndDerivedNamesFit) {
    std::string name;
    // Each "ж" is two bytes in UTF-8. Accepting this name and refusing the same name plus one "ж"
    // shows that the limit of 64 counts characters, not bytes.
    for (int i = 0; i < 64; ++i) name += "ж";  // 64 characters, 128 bytes
    EXPECT_EQ(instance_name("  " + name + " "), name);
    EXPECT_THROW(instance_name(name + "ж"), ValueError);
    EXPECT_THROW(instance_name("   "), ValueError);
    // A lone 0xff byte is not valid UTF-8, so the name is refused rather than counted.
    EXPECT_THROW(instance_name("\xff"), ValueError);

    const std::string copy = name_with_suffix(name, " — копия");
    EXPECT_NO_THROW(instance_name(copy));
    // The suffix " — копия" is 8 characters, so the base is cut to 56 characters (112 bytes of
    // "ж") and the result is exactly 64. A short base is left whole.
    EXPECT_EQ(copy, name.substr(0, 56 * 2) + " — копия");
    EXPECT_EQ(name_with_suffix("Short", " — копия"), "Short — копия");
}

TEST(Names, GameAndLoaderVersions) {
    for (const char* good : {"1.21", "1.21.1", "26.1"}) EXPECT_NO_THROW(check_minecraft_version(good)) << good;
    // Only two or three dot-separated groups pass. Four groups, a pre-release suffix, and an empty
    // group at the start, middle or end are all refused.
    for (const char* bad : {"", "1", "1.21.1.1", "1.21-pre1", "1..21", ".1.21", "1.21."})
        EXPECT_THROW(check_minecraft_version(bad), ValueError) << bad;
    // An empty loader version is allowed. Forge-style dashes and a plus build tag also pass.
    for (const char* good : {"", "0.16.9", "21.1.77", "1.21.1-52.0.16", "0.16.9+build.1"})
        EXPECT_NO_THROW(check_loader_version(good)) << good;
    // Path steps, a space, an empty group, query characters and a 65-character value are refused,
    // so a loader version can never name a path.
    for (const std::string& bad : {std::string("../../x"), std::string("1.0/../../x"), std::string("a b"),
                                   std::string("1..2"), std::string("x?y=1"), std::string(65, '1')})
        EXPECT_THROW(check_loader_version(bad), ValueError) << bad;
}

}  // namespace
}  // namespace korva::instances
