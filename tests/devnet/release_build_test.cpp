// A release build compiles the development network reader off: the variable is not even read.

#include <gtest/gtest.h>
#include <stdlib.h>

#include "app/development_network.h"
#include "core/transport_options.h"
#include "support/temp_dir.h"

namespace korva::app {
namespace {

// A network file that names an existing CA file and maps a host is present, and the variable
// points at it, yet every development accessor still reports nothing.
TEST(ReleaseBuild, IgnoresTheDevelopmentNetworkFile) {
    korva::test::TempDir dir;
    // The CA file really exists, so a reader that checked the path would find it.
    korva::test::write_text(dir / "ca.pem", "x");
    korva::test::write_text(dir / "network.json", R"({"caFile": ")" + (dir / "ca.pem").string() +
                                                      R"(", "hosts": {"korva.example": "127.42.0.2"}})");
    ::setenv(std::string(DEVNET_FILE_VARIABLE).c_str(), (dir / "network.json").c_str(), 1);
    EXPECT_FALSE(development_network_allowed());
    EXPECT_FALSE(use_development_network());
    // An empty default transport means no CA or host overrides were installed.
    EXPECT_TRUE(core::default_transport().empty());
    EXPECT_EQ(development_catalogue_key(), std::nullopt);
    EXPECT_EQ(development_feature("controlCenter"), std::nullopt);
}

}  // namespace
}  // namespace korva::app
