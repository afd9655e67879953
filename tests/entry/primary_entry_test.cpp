/*
 * Runs primary_main in-process with --smoke-test and checks what it settles before any window:
 * environment variables forced, dropped or defaulted, an old configuration migrated to version 2
 * and the projects catalog written. A configuration newer than supported makes it return 1 with a
 * message, leaving the file as it was and writing no catalog.
 */
#include "entry/primary_entry.h"

#include <gtest/gtest.h>

#include "app/config.h"
#include "core/json.h"
#include "support/temp_dir.h"

namespace korva::entry {
namespace {

namespace fs = std::filesystem;

// args is taken by value so the char pointers into its strings stay valid through the call; argv
// ends with a null pointer as a C main expects.
int run_primary(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return primary_main(static_cast<int>(args.size()), argv.data());
}

TEST(PrimaryEntry, FixesTheEnvironmentMigratesAndSmokeTestEndsWithZero) {
    ::setenv("KORVA_ENVIRONMENT", "staging", 1);
    ::setenv("KORVA_DISABLE_SELF_UPDATE", "1", 1);
    ::setenv("KORVA_PRIVATE_UI", "0", 1);
    ::unsetenv("QT_MEDIA_BACKEND");
    // A configuration without configVersion is migrated: memory 8192 is kept, configVersion
    // becomes 2 and selectedWorld defaults to main.
    test::write_text(app::config_file(), R"({"memory": 8192})");

    EXPECT_EQ(run_primary({"korva-launcher", "--smoke-test"}), 0);

    EXPECT_EQ(std::getenv("KORVA_ENVIRONMENT"), nullptr);
    EXPECT_EQ(std::getenv("KORVA_DISABLE_SELF_UPDATE"), nullptr);
    EXPECT_STREQ(std::getenv("KORVA_PRIVATE_UI"), "1");
    EXPECT_STREQ(std::getenv("QT_MEDIA_BACKEND"), "ffmpeg");
    core::Json config = app::load_config();
    EXPECT_EQ(config["configVersion"], 2);
    EXPECT_EQ(config["memory"], 8192);
    EXPECT_EQ(config["selectedWorld"], "main");
    EXPECT_TRUE(fs::exists(app::app_data_dir() / "projects.json"));
}

TEST(PrimaryEntry, NewerConfigurationStopsBeforeAnyWindow) {
    const std::string newer = R"({"configVersion": 7})";
    test::write_text(app::config_file(), newer);
    testing::internal::CaptureStderr();
    // Version 7 exceeds the supported 2, so startup ends with 1 and prints that the configuration
    // version is newer than supported.
    EXPECT_EQ(run_primary({"korva-launcher", "--smoke-test"}), 1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Конфигурация версии 7 новее поддерживаемой 2"), std::string::npos) << err;
    EXPECT_EQ(test::read_text(app::config_file()), newer);
    EXPECT_FALSE(fs::exists(app::app_data_dir() / "projects.json"));
}

}  // namespace
}  // namespace korva::entry
