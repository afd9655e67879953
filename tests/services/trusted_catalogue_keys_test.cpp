// The keys the catalogue is checked against: the packaged keys file, refused with a clear reason
// when it is unusable, and the development network's key beside it in a development build.

#include "services/trusted_catalogue_keys.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "core/errors.h"
#include "support/error_text.h"
#include "support/temp_dir.h"

namespace korva::services {
namespace {

namespace fs = std::filesystem;

// Both keys are 64 lower-case hex digits; KEY_A mixes two digit values so that slicing it gives
// shorter or altered strings.
const std::string KEY_A = std::string(32, 'a') + std::string(32, '0');
const std::string KEY_B = std::string(64, '7');

class TrustedCatalogueKeysTest : public ::testing::Test {
protected:
    korva::test::TempDir dir_;
    fs::path keys_file_ = dir_ / "catalogue-keys.json";
    fs::path network_file_ = dir_ / "network.json";

    // Clears the development network variable so that a later test does not pick up this test's
    // network file.
    void TearDown() override { ::unsetenv(std::string(app::DEVNET_FILE_VARIABLE).c_str()); }

    // A development network file with the given "catalogueKey" member text.
    void write_network(const std::string& catalogue_key) {
        // The CA file only needs to exist with a certificate header, because the network file
        // refers to it by path.
        korva::test::write_text(dir_ / "ca.pem", "-----BEGIN CERTIFICATE-----\n");
        // catalogue_key is spliced in as raw JSON text, so a case can give a non-object or a
        // malformed member.
        korva::test::write_text(
            network_file_, R"({"caFile": ")" + (dir_ / "ca.pem").string() +
                               R"(", "hosts": {"api.korva.example": "127.42.0.1"}, "catalogueKey": )" + catalogue_key +
                               "}");
    }
};

TEST_F(TrustedCatalogueKeysTest, PackagedFileGivesItsKeysOrAClearRefusal) {
    korva::test::write_text(keys_file_,
                            R"({"keys": {"korva-2026": ")" + KEY_A + R"(", "korva-2027": ")" + KEY_B + "\"}}");
    EXPECT_EQ(read_trusted_catalogue_keys(keys_file_),
              (TrustedCatalogueKeys{{"korva-2026", KEY_A}, {"korva-2027", KEY_B}}));
    korva::test::write_text(keys_file_, R"({"keys": {}})");
    // An empty key set is read without error and gives an empty map.
    EXPECT_TRUE(read_trusted_catalogue_keys(keys_file_).empty());

    const std::string prefix = "Catalogue keys file " + keys_file_.string() + ": ";
    // Each refusal message is the file path prefix followed by one reason; a missing file gives
    // the same reason as bad JSON.
    const std::pair<std::string, std::string> refusals[] = {
        {"{\"keys\": ", "missing, unreadable or not JSON"},
        {"[]", "not {\"keys\": {...}}"},
        {R"({"keys": ["a"]})", "not {\"keys\": {...}}"},
        {R"({"keys": {"": ")" + KEY_A + "\"}}", "a key without an id"},
        {R"({"keys": {"k": ")" + KEY_A.substr(2) + "\"}}", "key \"k\" is not 64 lower-case hexadecimal digits"},
        {R"({"keys": {"k": "AA)" + KEY_A.substr(2) + "\"}}", "key \"k\" is not 64 lower-case hexadecimal digits"},
        {R"({"keys": {"k": 5}})", "key \"k\" is not 64 lower-case hexadecimal digits"},
    };
    for (const auto& [content, problem] : refusals) {
        korva::test::write_text(keys_file_, content);
        EXPECT_EQ(korva::test::value_error_of([&] { read_trusted_catalogue_keys(keys_file_); }), prefix + problem)
            << content;
    }
    EXPECT_EQ(korva::test::value_error_of([&] { read_trusted_catalogue_keys(dir_ / "absent.json"); }),
              "Catalogue keys file " + (dir_ / "absent.json").string() + ": missing, unreadable or not JSON");
}

TEST_F(TrustedCatalogueKeysTest, DevelopmentBuildAlsoTrustsTheDevelopmentNetworkKey) {
    korva::test::write_text(keys_file_, R"({"keys": {"korva-2026": ")" + KEY_A + "\"}}");
    // With no development network named, there is no development key.
    EXPECT_EQ(app::development_catalogue_key(), std::nullopt);  // no development network named

    write_network(R"({"keyId": "devnet", "publicKey": ")" + KEY_B + "\"}");
    ::setenv(std::string(app::DEVNET_FILE_VARIABLE).c_str(), network_file_.c_str(), 1);
    // The development key is added beside the packaged keys rather than replacing them.
    EXPECT_EQ(trusted_catalogue_keys(keys_file_, app::development_catalogue_key()),
              (TrustedCatalogueKeys{{"devnet", KEY_B}, {"korva-2026", KEY_A}}));

    // The development key cannot stand in for a packaged one.
    write_network(R"({"keyId": "korva-2026", "publicKey": ")" + KEY_B + "\"}");
    // A development key with the id of a packaged key is refused, so it cannot take that key's
    // place.
    EXPECT_EQ(
        korva::test::value_error_of([&] { trusted_catalogue_keys(keys_file_, app::development_catalogue_key()); }),
        "The development catalogue key reuses the packaged key id korva-2026");

    // A malformed key refuses the whole development network file.
    const std::string problem =
        "\"catalogueKey\" must be {\"keyId\": \"<name>\", \"publicKey\": \"<64 lower-case hex digits>\"}";
    // Cases are a bare string, a missing publicKey, an empty id, an id with a space, and 64
    // characters ending in a non-hex character.
    for (const std::string& bad : std::vector<std::string>{
             R"("devnet")", R"({"keyId": "devnet"})", R"({"keyId": "", "publicKey": ")" + KEY_B + "\"}",
             R"({"keyId": "dev net", "publicKey": ")" + KEY_B + "\"}",
             R"({"keyId": "devnet", "publicKey": ")" + KEY_B.substr(1) + "Z\"}"}) {
        write_network(bad);
        const std::string expected = "Development network file " + network_file_.string() + ": " + problem;
        EXPECT_EQ(korva::test::value_error_of([&] { app::development_catalogue_key(); }), expected) << bad;
        // The network file reader itself gives the same message, so the refusal comes from reading
        // the file rather than from a later check.
        EXPECT_EQ(korva::test::value_error_of([&] { app::read_development_network(network_file_); }), expected) << bad;
    }
}

}  // namespace
}  // namespace korva::services
