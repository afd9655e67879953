// The stand-in's Modrinth, reached by Modrinth's own host names through the development network:
// search with facets, versions filtered by game and loader (newest first), files whose digest
// and metadata match what the API says, and a newer version once an update is published.

#include <gtest/gtest.h>
#include <zip.h>

#include "core/hasher.h"
#include "core/https.h"
#include "core/json.h"
#include "core/limits.h"
#include "devnet/devnet.h"
#include "devnet/modrinth_service.h"
#include "devnet_fixture.h"
#include "support/temp_dir.h"

namespace korva::devnet {
namespace {

using core::Json;

std::string fetch(const std::string& url) {
    std::unique_ptr<core::HttpResponse> response = core::open_https({url, "GET", {}, std::nullopt}, 20);
    return core::read_limited(*response, 16 * 1024 * 1024);
}

Json api(const std::string& path) {
    return core::parse_json(fetch("https://" + std::string(MODRINTH_API_HOST) + "/v2" + path));
}

std::string member_of(const std::string& jar, const char* name) {
    zip_error_t error;
    zip_source_t* source = zip_source_buffer_create(jar.data(), jar.size(), 0, &error);
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    EXPECT_NE(archive, nullptr);
    zip_file_t* file = zip_fopen(archive, name, 0);
    std::string text;
    if (file != nullptr) {
        char buffer[4096];
        for (zip_int64_t got; (got = zip_fread(file, buffer, sizeof buffer)) > 0;) text.append(buffer, got);
        zip_fclose(file);
    }
    zip_discard(archive);
    return text;
}

TEST(ModrinthStandIn, SearchVersionsFilesAndAnUpdate) {
    test::TempDir dir;
    Devnet devnet(test::devnet_options(dir / "devnet", test::MODRINTH_SUITE_OCTET));
    test::DefaultTransportReset transport(devnet);

    const Json fabric = api(
        R"(/search?query=korva&limit=20&facets=%5B%5B%22project_type%3Amod%22%5D%2C%20%5B%22versions%3A1.21.1%22%5D%2C%20%5B%22categories%3Afabric%22%5D%5D)");
    std::vector<std::string> titles;
    for (const Json& hit : fabric["hits"]) titles.push_back(hit["title"]);
    EXPECT_EQ(titles, (std::vector<std::string>{"Korva Core", "Korva Minimap", "Korva Backpacks", "Korva Lights"}));
    EXPECT_TRUE(fabric["hits"][0]["icon_url"].is_null());
    EXPECT_EQ(api("/search?query=backpack")["hits"].size(), 1u);

    const Json versions =
        api(R"(/project/KrvMapX1/version?game_versions=%5B%221.21.1%22%5D&loaders=%5B%22fabric%22%5D)");
    ASSERT_EQ(versions.size(), 1u);
    const Json& file = versions[0]["files"][0];
    EXPECT_EQ(versions[0]["dependencies"][0]["project_id"], "KrvCore1");
    EXPECT_EQ(versions[0]["dependencies"][0]["dependency_type"], "required");
    const std::string jar = fetch(file["url"]);
    EXPECT_EQ(static_cast<std::size_t>(file["size"].get<std::int64_t>()), jar.size());
    core::Hasher sha512(core::Hasher::Algorithm::sha512);
    sha512.update(jar);
    EXPECT_EQ(sha512.hex_digest(), file["hashes"]["sha512"]);
    const Json metadata = core::parse_json(member_of(jar, "fabric.mod.json"));
    EXPECT_EQ(metadata["id"], "korva_minimap");
    EXPECT_TRUE(metadata["depends"].contains("korva_core"));
    EXPECT_EQ(api("/version/" + versions[0]["id"].get<std::string>())["project_id"], "KrvMapX1");
    EXPECT_TRUE(
        api(R"(/project/KrvOldie/version?game_versions=%5B%221.21.1%22%5D&loaders=%5B%22fabric%22%5D)").empty());

    EXPECT_EQ(devnet.publish_mod_update(), "1.1.0");
    const Json updated =
        api(R"(/project/korva-minimap/version?game_versions=%5B%221.21.1%22%5D&loaders=%5B%22fabric%22%5D)");
    ASSERT_EQ(updated.size(), 2u);
    EXPECT_EQ(updated[0]["version_number"], "1.1.0");
    EXPECT_EQ(fetch(updated[0]["files"][0]["url"]).size(),
              static_cast<std::size_t>(updated[0]["files"][0]["size"].get<std::int64_t>()));
}

}  // namespace
}  // namespace korva::devnet
