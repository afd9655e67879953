// The development network file: what a development build takes from it, and the clear refusal
// of a file it cannot use (the launcher then stops instead of running against the real names).

#include "app/development_network.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "app/resources.h"
#include "core/errors.h"
#include "core/transport_options.h"
#include "support/error_text.h"
#include "support/temp_dir.h"

namespace korva::app {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh temporary folder holding a CA file and a network file path. TearDown
// unsets the variable and clears the transport default so that one test's network never carries
// into the next.
class DevelopmentNetworkFile : public ::testing::Test {
protected:
    // Declared before ca_ and file_ because members initialise in declaration order and both paths
    // are built from dir_.
    korva::test::TempDir dir_;
    fs::path ca_ = dir_ / "ca.pem";
    fs::path file_ = dir_ / "network.json";

    // The CA file only has to exist at an absolute path; a header line is enough content for these
    // checks.
    void SetUp() override { korva::test::write_text(ca_, "-----BEGIN CERTIFICATE-----\n"); }
    void TearDown() override {
        ::unsetenv(std::string(DEVNET_FILE_VARIABLE).c_str());
        core::set_default_transport({});
    }

    // Wraps a hosts JSON text in a document whose caFile is valid, e.g. with_hosts("{}") gives
    // {"caFile": "<dir>/ca.pem", "hosts": {}}.
    std::string with_hosts(const std::string& hosts) {
        return R"({"caFile": ")" + ca_.string() + R"(", "hosts": )" + hosts + "}";
    }
};

TEST_F(DevelopmentNetworkFile, BecomesTheDefaultOfEveryConnectionWhenNamed) {
    // With the variable unset, use_development_network returns false and leaves the default
    // transport empty.
    EXPECT_FALSE(use_development_network());  // nothing named: nothing changes
    EXPECT_TRUE(core::default_transport().empty());

    korva::test::write_text(file_, with_hosts(R"({"api.korva.example": "127.42.0.1", "korva.example": "127.42.0.2"})"));
    ::setenv(std::string(DEVNET_FILE_VARIABLE).c_str(), file_.c_str(), 1);
    ASSERT_TRUE(use_development_network());
    core::TransportOptions expected;
    expected.extra_ca_file = ca_;
    expected.pins = {{"api.korva.example", "127.42.0.1"}, {"korva.example", "127.42.0.2"}};
    // The file's caFile becomes extra_ca_file and each host becomes a pin to its address.
    EXPECT_EQ(core::default_transport(), expected);
    // A caller's own options still win; names without a pin resolve as they are.
    core::TransportOptions own;
    own.pins["other.test"] = "127.0.0.9";
    EXPECT_EQ(core::effective_transport(own), own);
    // Pin lookup ignores case, so "API.korva.example" finds the lowercase entry, even though the
    // file itself must spell names in lowercase.
    EXPECT_EQ(core::pinned_address("API.korva.example"), "127.42.0.1");
    EXPECT_EQ(core::pinned_address("elsewhere.test"), "elsewhere.test");
}

TEST_F(DevelopmentNetworkFile, FeatureFlagsItSetsOverrideThePackagedOnes) {
    EXPECT_FALSE(feature_enabled("controlCenter"));  // the player channel keeps it off
    korva::test::write_text(file_, R"({"caFile": ")" + ca_.string() +
                                       R"(", "hosts": {"korva.example": "127.42.0.2"},
                                       "features": {"controlCenter": true, "other": "true"}})");
    ::setenv(std::string(DEVNET_FILE_VARIABLE).c_str(), file_.c_str(), 1);
    EXPECT_TRUE(feature_enabled("controlCenter"));
    EXPECT_EQ(development_feature("other"), std::nullopt);  // only JSON truth values count
    // feature_enabled reads the named file on each call, so a file rewritten as broken JSON takes
    // effect at once and leaves the packaged flag.
    korva::test::write_text(file_, "not json");
    EXPECT_FALSE(feature_enabled("controlCenter"));  // a broken file changes no flag
}

TEST_F(DevelopmentNetworkFile, AnUnusableFileIsRefusedWithItsReason) {
    const std::string prefix = "Development network file " + file_.string() + ": ";
    struct Case {
        std::string content;
        std::string problem;
    };
    // Each case makes exactly one rule fail while every other rule holds, so the reported problem
    // is that rule's own text.
    const Case cases[] = {
        {"{not json", "not JSON"},
        {"[]", "not a JSON object"},
        {R"({"caFile": "ca.pem", "hosts": {"korva.example": "127.0.0.1"}})",
         "\"caFile\" is not an absolute path of an existing file: ca.pem"},
        {R"({"caFile": ")" + (dir_ / "missing.pem").string() + R"(", "hosts": {"korva.example": "127.0.0.1"}})",
         "\"caFile\" is not an absolute path of an existing file: " + (dir_ / "missing.pem").string()},
        {with_hosts("{}"), "\"hosts\" must map host names to addresses"},
        {with_hosts(R"({"API.korva.example": "127.0.0.1"})"), "invalid host name \"API.korva.example\""},
        {with_hosts(R"({"korva.example": "10.0.0.1"})"),
         "the address of korva.example must be an IPv4 loopback address (127.x.y.z)"},
        {with_hosts(R"({"korva.example": "localhost"})"),
         "the address of korva.example must be an IPv4 loopback address (127.x.y.z)"},
    };
    for (const Case& c : cases) {
        korva::test::write_text(file_, c.content);
        std::string error = korva::test::value_error_of([&] { read_development_network(file_); });
        // rfind at position 0 checks only that the error begins with the prefix and problem, so
        // detail after it is allowed.
        EXPECT_EQ(error.rfind(prefix + c.problem, 0), 0u) << c.content << "\n" << error;
    }
    EXPECT_EQ(korva::test::value_error_of([&] { read_development_network(dir_ / "absent.json"); }),
              "Development network file " + (dir_ / "absent.json").string() + ": cannot be read");
    // None of the refused files touched the default transport.
    EXPECT_TRUE(core::default_transport().empty());
}

}  // namespace
}  // namespace korva::app
