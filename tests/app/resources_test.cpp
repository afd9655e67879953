#include "app/resources.h"

#include <gtest/gtest.h>

#include "core/errors.h"
#include "support/temp_dir.h"

namespace korva::app {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

TEST(FeatureFlags, OnlyTheLiteralTrueOfTheCurrentChannelCounts) {
    TempDir dir;
    fs::path flags = dir / "flags.json";
    test::write_text(flags, R"({"playerRc": {"controlCenter": true, "text": "true", "one": 1, "null": null},
                                "staging": {"stagingOnly": true}})");
    ::unsetenv("KORVA_ENVIRONMENT");
    EXPECT_TRUE(feature_enabled_in(flags, "controlCenter"));
    for (const char* off : {"text", "one", "null", "absent", "stagingOnly"})
        EXPECT_FALSE(feature_enabled_in(flags, off));
    ::setenv("KORVA_ENVIRONMENT", "staging", 1);
    EXPECT_TRUE(feature_enabled_in(flags, "stagingOnly"));
    EXPECT_FALSE(feature_enabled_in(flags, "controlCenter"));
    ::unsetenv("KORVA_ENVIRONMENT");

    // Read afresh on every call.
    test::write_text(flags, R"({"staging": {"controlCenter": true}})");
    EXPECT_FALSE(feature_enabled_in(flags, "controlCenter"));
}

TEST(FeatureFlags, BrokenOrMissingFileReadsOffWithoutThrowing) {
    TempDir dir;
    EXPECT_FALSE(feature_enabled_in(dir / "missing.json", "controlCenter"));
    for (const char* text : {"{broken", "[true]", R"({"playerRc": [1]})"}) {
        test::write_text(dir / "flags.json", text);
        EXPECT_FALSE(feature_enabled_in(dir / "flags.json", "controlCenter")) << text;
    }
}

TEST(ReleaseMetadata, VersionRulesAndClearErrors) {
    for (const char* good : {"1.2.3", "v1.2.3", "1.2.3.4", "123456.0.0"})
        EXPECT_TRUE(valid_release_version(good)) << good;
    for (const char* bad : {"1.2", "1.2.3.4.5", "1234567.0.0", "v", "1.2.x", " 1.2.3"})
        EXPECT_FALSE(valid_release_version(bad)) << bad;

    TempDir dir;
    EXPECT_THROW(load_release_metadata(dir / "release.json"), NotFoundError);
    test::write_text(dir / "release.json", R"({"version": "latest"})");
    EXPECT_THROW(load_release_metadata(dir / "release.json"), ValueError);
    test::write_text(dir / "release.json", R"({"version": "v2.0.1", "channel": "stable"})");
    EXPECT_EQ(load_release_metadata(dir / "release.json")["channel"], "stable");
}

TEST(Resources, PackagedAssetsLieBesideTheExecutable) {
    EXPECT_EQ(resource("icon.png"), resource_root() / "assets" / "icon.png");
    EXPECT_TRUE(fs::is_regular_file(resource("release.json")));
    EXPECT_TRUE(valid_release_version(CURRENT_VERSION()));
    EXPECT_TRUE(METADATA().at("trusted_update_keys").is_object());
}

}  // namespace
}  // namespace korva::app
