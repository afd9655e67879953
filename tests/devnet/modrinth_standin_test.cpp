// The stand-in's Modrinth, reached by Modrinth's own host names through the development network:
// search with facets, versions filtered by game and loader (newest first), files whose digest
// and metadata match what the API says, and a newer version once an update is published; and
// the launcher's own installer putting mods with their dependencies into an instance and
// bringing them up to date from it.

#include <gtest/gtest.h>
#include <zip.h>

#include "core/hasher.h"
#include "core/https.h"
#include "core/json.h"
#include "core/limits.h"
#include "devnet/devnet.h"
#include "devnet/modrinth_service.h"
#include "devnet_fixture.h"
#include "instances/instance_store.h"
#include "instances/mod_installer.h"
#include "support/error_text.h"
#include "support/temp_dir.h"

namespace korva::devnet {
namespace {

namespace fs = std::filesystem;
using core::Json;

// Sends a GET with no headers and no body (the 20 is passed to open_https as given) and reads at
// most 16 * 1024 * 1024 = 16,777,216 bytes of the body through read_limited, which is enough for
// the test jars and search replies.
std::string fetch(const std::string& url) {
    std::unique_ptr<core::HttpResponse> response = core::open_https({url, "GET", {}, std::nullopt}, 20);
    return core::read_limited(*response, 16 * 1024 * 1024);
}

Json api(const std::string& path) {
    return core::parse_json(fetch("https://" + std::string(MODRINTH_API_HOST) + "/v2" + path));
}

// Reads one named entry out of a jar held in memory with libzip and returns its text; an entry
// that is not there gives an empty string, which the caller's JSON parse then rejects.
std::string member_of(const std::string& jar, const char* name) {
    zip_error_t error;
    // The final 0 (freep) tells libzip not to free the buffer, so the jar string must outlive the
    // archive; zip_discard at the end closes it without writing anything back.
    zip_source_t* source = zip_source_buffer_create(jar.data(), jar.size(), 0, &error);
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    EXPECT_NE(archive, nullptr);
    zip_file_t* file = zip_fopen(archive, name, 0);
    std::string text;
    if (file != nullptr) {
        char buffer[4096];
        // zip_fread returns the bytes read, 0 at the end and -1 on error, so the loop stops on
        // either and appends only whole reads of up to 4096 bytes.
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

    // The URL-encoded facets ask for project type mod, game version 1.21.1 and category fabric,
    // each in its own inner array, so all three must hold for a hit.
    const Json fabric = api(
        R"(/search?query=korva&limit=20&facets=%5B%5B%22project_type%3Amod%22%5D%2C%20%5B%22versions%3A1.21.1%22%5D%2C%20%5B%22categories%3Afabric%22%5D%5D)");
    std::vector<std::string> titles;
    for (const Json& hit : fabric["hits"]) titles.push_back(hit["title"]);
    // The four titles and their order both count, since vector equality is order-sensitive.
    EXPECT_EQ(titles, (std::vector<std::string>{"Korva Core", "Korva Minimap", "Korva Backpacks", "Korva Lights"}));
    EXPECT_TRUE(fabric["hits"][0]["icon_url"].is_null());
    EXPECT_EQ(api("/search?query=backpack")["hits"].size(), 1u);

    // KrvMapX1 has exactly one version for game 1.21.1 and loader fabric before any update is
    // published.
    const Json versions =
        api(R"(/project/KrvMapX1/version?game_versions=%5B%221.21.1%22%5D&loaders=%5B%22fabric%22%5D)");
    ASSERT_EQ(versions.size(), 1u);
    const Json& file = versions[0]["files"][0];
    EXPECT_EQ(versions[0]["dependencies"][0]["project_id"], "KrvCore1");
    EXPECT_EQ(versions[0]["dependencies"][0]["dependency_type"], "required");
    const std::string jar = fetch(file["url"]);
    // The size the API reports must equal the bytes actually downloaded, and the SHA-512 of those
    // bytes must equal the digest the API lists.
    EXPECT_EQ(static_cast<std::size_t>(file["size"].get<std::int64_t>()), jar.size());
    core::Hasher sha512(core::Hasher::Algorithm::sha512);
    sha512.update(jar);
    EXPECT_EQ(sha512.hex_digest(), file["hashes"]["sha512"]);
    // The jar's own fabric.mod.json agrees with the API: its id is korva_minimap and it depends on
    // korva_core, matching the required KrvCore1 dependency.
    const Json metadata = core::parse_json(member_of(jar, "fabric.mod.json"));
    EXPECT_EQ(metadata["id"], "korva_minimap");
    EXPECT_TRUE(metadata["depends"].contains("korva_core"));
    EXPECT_EQ(api("/version/" + versions[0]["id"].get<std::string>())["project_id"], "KrvMapX1");
    // KrvOldie offers nothing for 1.21.1/fabric, so the filtered list is empty; the installer test
    // relies on the same gap for its error.
    EXPECT_TRUE(
        api(R"(/project/KrvOldie/version?game_versions=%5B%221.21.1%22%5D&loaders=%5B%22fabric%22%5D)").empty());

    // publish_mod_update returns the version number it published, here 1.1.0.
    EXPECT_EQ(devnet.publish_mod_update(), "1.1.0");
    // The project is addressed by its slug here rather than its id, and the list now holds two
    // versions with the new 1.1.0 first.
    const Json updated =
        api(R"(/project/korva-minimap/version?game_versions=%5B%221.21.1%22%5D&loaders=%5B%22fabric%22%5D)");
    ASSERT_EQ(updated.size(), 2u);
    EXPECT_EQ(updated[0]["version_number"], "1.1.0");
    EXPECT_EQ(fetch(updated[0]["files"][0]["url"]).size(),
              static_cast<std::size_t>(updated[0]["files"][0]["size"].get<std::int64_t>()));
}

TEST(ModrinthStandIn, TheInstallerPutsModsWithTheirDependenciesIntoAnInstanceAndUpdatesThem) {
    test::TempDir dir;
    Devnet devnet(test::devnet_options(dir / "devnet", test::MODRINTH_SUITE_OCTET));
    test::DefaultTransportReset transport(devnet);
    const instances::InstanceService store(dir / "user-instances");
    // create returns the new instance, whose id is used for every later call; the instance name is
    // Cyrillic and the game/loader pair is 1.21.1/fabric.
    const std::string id = store.create("Моды", "1.21.1", "fabric").id;
    const instances::ModInstaller installer(store);

    std::vector<std::string> titles;
    for (const auto& hit : installer.provider().search("korva", "1.21.1", "fabric")) titles.push_back(hit.title);
    EXPECT_EQ(titles.size(), 4u);

    installer.install(id, "KrvPack1");  // its optional minimap stays out
    installer.install(id, "KrvMapX1");
    // Maps each installed jar to the projects that pulled it in. Core is required by both mods and
    // lists KrvMapX1 before KrvPack1 even though the backpacks were installed first. Mods chosen
    // directly have an empty list.
    std::map<std::string, std::vector<std::string>> required_by;
    for (const instances::InstalledMod& mod : store.load(id).installed_mods)
        required_by[mod.filename] = mod.required_by;
    EXPECT_EQ(required_by,
              (std::map<std::string, std::vector<std::string>>{{"korva-core-1.0.0.jar", {"KrvMapX1", "KrvPack1"}},
                                                               {"korva-backpacks-1.0.0.jar", {}},
                                                               {"korva-minimap-1.0.0.jar", {}}}));
    EXPECT_TRUE(fs::exists(store.path_for(id) / "mods" / "korva-backpacks-1.0.0.jar"));
    // Right after installing, nothing is newer, so a later non-empty result can only come from the
    // published update.
    EXPECT_TRUE(installer.available_updates(id).empty());

    devnet.publish_mod_update();
    // Only the minimap gains a version, so exactly one update is offered; update_all then swaps
    // its 1.0.0 jar for the 1.1.0 one.
    ASSERT_EQ(installer.available_updates(id).size(), 1u);
    installer.update_all(id);
    EXPECT_FALSE(fs::exists(store.path_for(id) / "mods" / "korva-minimap-1.0.0.jar"));
    EXPECT_TRUE(fs::exists(store.path_for(id) / "mods" / "korva-minimap-1.1.0.jar"));
    EXPECT_TRUE(installer.available_updates(id).empty());
    // error_of returns the message the install throws: no compatible version of KrvOldie for
    // 1.21.1/fabric.
    EXPECT_EQ(test::error_of([&] { installer.install(id, "KrvOldie"); }),
              "Нет совместимой версии мода KrvOldie для 1.21.1/fabric");
}

}  // namespace
}  // namespace korva::devnet
