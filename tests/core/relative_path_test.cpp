#include "core/relative_path.h"

#include <gtest/gtest.h>

#include "core/errors.h"

namespace korva::core {
namespace {

struct PathCase {
    const char* path;
    const char* error;  // nullptr: accepted
};

TEST(RelativeParts, AcceptsPortablePathsAndRefusesAmbiguousOnes) {
    const char* invalid = "Invalid relative path";
    const char* ambiguous = "Invalid or ambiguous Windows path";
    const PathCase cases[] = {
        {"mods/sodium.jar", nullptr},
        {"config/console.txt", nullptr},
        {"config/com10", nullptr},
        {"config/conx.txt", nullptr},
        {"mods\\sodium.jar", invalid},
        {"", invalid},
        {"mods/\xff.jar", invalid},
        {"/mods", ambiguous},
        {"mods/", ambiguous},
        {"mods//a.jar", ambiguous},
        {"./mods", ambiguous},
        {"mods/../x", ambiguous},
        {"mods/a.", ambiguous},
        {"mods/a ", ambiguous},
        {"config/a:b", ambiguous},
        {"config/a\tb", ambiguous},
        {"config/a?b", ambiguous},
        {"config/CON", ambiguous},
        {"config/com1.txt", ambiguous},
        {"config/Lpt9.log", ambiguous},
        {"config/COM\xC2\xB9", ambiguous},
        {"config/nul.tar.gz", ambiguous},
        {"aux", ambiguous},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.path);
        if (!c.error) {
            EXPECT_NO_THROW(relative_parts(c.path));
            continue;
        }
        try {
            relative_parts(c.path);
            ADD_FAILURE() << "accepted";
        } catch (const ValueError& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
    }
    EXPECT_EQ(relative_parts("mods/sodium.jar"), (std::vector<std::string>{"mods", "sodium.jar"}));
}

TEST(RelativeParts, SafeComponentIsOneAcceptedName) {
    EXPECT_TRUE(is_safe_component("rivetholm"));
    EXPECT_TRUE(is_safe_component("korva-tech"));
    for (const char* bad : {"", ".", "..", "../../x", "a/b", "nul", "x:"}) EXPECT_FALSE(is_safe_component(bad)) << bad;
}

}  // namespace
}  // namespace korva::core
