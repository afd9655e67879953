// The pack import end to end against CurseForge on the TLS bench: install with downloads,
// metadata checks, resource and shader packs and overrides; reinstall, verification and the
// installed check; the fix table; refusals that must leave the game directory as it was.

#include <gtest/gtest.h>

#include <zip.h>

#include <fstream>

#include "core/errors.h"
#include "core/hasher.h"
#include "delivery/curseforge_fixture.h"

namespace korva::delivery {
namespace {

namespace fs = std::filesystem;
using core::Json;
using test::error_of;
using testing_support::ImportTest;
using testing_support::jar_bytes;
using testing_support::reference;
using testing_support::zip_archive;

// Every file below a directory, any depth, for looking for a secret in it.
std::string all_bytes_below(const fs::path& root) {
    // Concatenates the bytes of every regular file at any depth. The order of the recursive
    // iterator is unspecified, but the search for the key only needs each file's bytes to be
    // present somewhere in the result.
    std::string out;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file()) out += test::read_text(entry.path());
    return out;
}

// Lists an archive's entry names in libzip's index order, which the shader pack check compares
// against directly.
std::vector<std::string> zip_names(const fs::path& archive) {
    int error = 0;
    // When the archive cannot be opened, `zip` stays null, the loop never runs and an empty list
    // is returned. The expected-names check then fails instead of the test crashing.
    zip_t* zip = zip_open(archive.c_str(), ZIP_RDONLY, &error);
    std::vector<std::string> names;
    for (zip_int64_t i = 0; zip && i < zip_get_num_entries(zip, 0); ++i)
        names.emplace_back(zip_get_name(zip, static_cast<zip_uint64_t>(i), 0));
    // zip_discard closes the read-only handle without writing anything back to the archive.
    if (zip) zip_discard(zip);
    return names;
}

// A fixture with three published files, one for each of the mods, resource pack and shader pack
// folders, plus manifest references to them that differ in how each one's integrity is checked.
class CurseForgeImport : public ImportTest {
protected:
    // A jar pinned by the archive's SHA-256, a resource pack checked through the API's
    // metadata, and a shader pack whose files all lie inside one folder.
    void publish_three() {
        curseforge.publish(100, 1001, "alpha-1.0.jar", alpha);
        // The fifth argument is the file name with its space written as %20. The installed file
        // keeps the literal space, as in "resourcepacks/Vivid Pack.zip".
        curseforge.publish(200, 2002, "Vivid Pack.zip", resource_pack, "Vivid%20Pack.zip");
        curseforge.publish(300, 3003, "dusk-shaders.zip", shader_pack);
    }
    // Only the middle reference carries no digest. That is why the first test expects exactly one
    // API request.
    Json three_files() const {
        return Json::array({reference(100, 1001, core::sha256_hex(alpha)), reference(200, 2002),
                            reference(300, 3003, core::sha256_hex(shader_pack))});
    }

    const std::string alpha = jar_bytes("alpha");
    const std::string resource_pack =
        zip_archive({{"pack.mcmeta", "{\"pack\":{}}"}, {"assets/minecraft/lang/en_us.json", "{}"}});
    // Every entry lies under "Dusk Shaders/". The installed copy is expected to have that folder
    // level removed.
    const std::string shader_pack = zip_archive({{"Dusk Shaders/shaders/final.fsh", "void main() {}"},
                                                 {"Dusk Shaders/shaders/lang/en_us.lang", "a=b"},
                                                 {"Dusk Shaders/readme.txt", "read me"}});
};

TEST_F(CurseForgeImport, InstallsDownloadsAndOverridesThenReinstallKeepsThePlayersOptions) {
    publish_three();
    const fs::path archive =
        pack("first", three_files(),
             {{"config/pack.toml", "a = 1"}, {"options.txt", "fov:70"}, {"mods/bundled.jar", jar_bytes("b")}});
    // The version is given explicitly here. The second install omits it and records the default
    // instead.
    const Json installed = importer().install(archive, "1.2.0");

    // game_files leaves out .korva-launcher and is a sorted map, so `paths` comes out in byte
    // order.
    const auto files = game_files();
    std::vector<std::string> paths;
    for (const auto& [path, content] : files) paths.push_back(path);
    EXPECT_EQ(paths,
              (std::vector<std::string>{"config/pack.toml", "mods/alpha-1.0.jar", "mods/bundled.jar", "options.txt",
                                        "resourcepacks/Vivid Pack.zip", "shaderpacks/dusk-shaders.zip"}));
    EXPECT_EQ(files.at("mods/alpha-1.0.jar"), alpha);
    EXPECT_EQ(files.at("resourcepacks/Vivid Pack.zip"), resource_pack);
    EXPECT_EQ(files.at("options.txt"), "fov:70");  // a fresh game directory takes the pack's
    // The shader zip is rewritten rather than copied: "Dusk Shaders/" is stripped from each name
    // and the entry order is kept.
    EXPECT_EQ(zip_names(game / "shaderpacks/dusk-shaders.zip"),
              (std::vector<std::string>{"shaders/final.fsh", "shaders/lang/en_us.lang", "readme.txt"}));

    // The returned state is the same JSON that was written to the manifest under .korva-launcher.
    EXPECT_EQ(installed, state());
    EXPECT_EQ(installed["schemaVersion"], 1);
    EXPECT_EQ(installed["id"], "korva-test");
    EXPECT_EQ(installed["version"], "1.2.0");
    EXPECT_EQ(installed["minecraft"], (Json{{"version", "1.21.1"}}));
    EXPECT_EQ(installed["loader"], (Json{{"type", "fabric"}, {"version", "0.19.3"}}));
    // The manifest that pack() writes names no memory, so 3072 comes from the importer and not
    // from the archive.
    EXPECT_EQ(installed["recommendedMemoryMb"], 3072);
    // is_installed relies on this digest of the whole archive, which is why a different archive
    // with the same files does not count as installed.
    EXPECT_EQ(installed["sourceArchiveSha256"], core::sha256_hex(test::read_text(archive)));
    // Records follow the manifest's reference order, and overrides come after the three downloads,
    // so index 3 is the first override.
    EXPECT_EQ(installed["files"][0],
              (Json{{"path", "mods/alpha-1.0.jar"},
                    {"size", alpha.size()},
                    {"sha256", core::sha256_hex(alpha)},
                    {"source", {{"type", "curseforge"}, {"projectId", 100}, {"fileId", 1001}}}}));
    // The shader pack's digest is taken from the rewritten file on disk, not from the bytes that
    // were published.
    EXPECT_EQ(installed["files"][2]["sha256"],
              core::sha256_hex(test::read_text(game / "shaderpacks/dusk-shaders.zip")));
    EXPECT_EQ(installed["files"][3]["source"], (Json{{"type", "override"}}));
    // Progress totals four steps while the log counts three mods.
    EXPECT_EQ(progress, (std::vector<std::pair<std::int64_t, std::int64_t>>{{1, 4}, {2, 4}, {3, 4}, {4, 4}}));
    EXPECT_EQ(log.front(), "Импорт Test Pack: 3 модов");
    // log[0] is the import line, so log[2] is the line for the second of the three downloads.
    EXPECT_EQ(log[2], "Загрузка модов: 2 / 3 — Vivid Pack.zip");
    EXPECT_EQ(log.back(), "Сборка Test Pack установлена");
    EXPECT_EQ(curseforge.api().request_count(), 1u);  // only the reference without a digest
    // No download was retried, so the sleeper was never called.
    EXPECT_TRUE(sleeps.empty());
    // The shared staging folder may remain after the install, but only if it is empty.
    EXPECT_FALSE(fs::exists(dir / "worlds/.staging") && !fs::is_empty(dir / "worlds/.staging"));

    // The player's settings survive a reinstall; files the new release lacks go.
    test::write_text(game / "options.txt", "fov:95");
    // This release drops the resource pack, the shader pack and bundled.jar. All three are
    // expected to be removed, while the options.txt that the player edited keeps "fov:95" over the
    // pack's "fov:70".
    const fs::path second = pack("second", Json::array({reference(100, 1001, core::sha256_hex(alpha))}),
                                 {{"config/pack.toml", "a = 2"}, {"options.txt", "fov:70"}});
    importer().install(second);
    EXPECT_EQ(game_files(),
              (std::map<std::string, std::string>{
                  {"config/pack.toml", "a = 2"}, {"mods/alpha-1.0.jar", alpha}, {"options.txt", "fov:95"}}));
    // No version was passed, so this default is recorded.
    EXPECT_EQ(state()["version"], "0.1.0-test.1");
}

TEST_F(CurseForgeImport, VerifyAndInstalledCheckAnswerForTheFilesAndTheArchive) {
    publish_three();
    const fs::path archive = pack("p", three_files(), {{"config/pack.toml", "a = 1"}});
    const fs::path other = pack("other", three_files(), {{"config/pack.toml", "a = 9"}});
    // With no state written yet, both checks answer false instead of throwing.
    EXPECT_FALSE(importer().verify());
    EXPECT_FALSE(importer().is_installed(archive));
    importer().install(archive);
    EXPECT_TRUE(importer().verify());
    EXPECT_TRUE(importer().is_installed(archive));
    EXPECT_FALSE(importer().is_installed(other));                // same files, another archive
    EXPECT_FALSE(importer("korva-else").is_installed(archive));  // another pack's id

    test::write_text(game / "config/pack.toml", "a = player's");  // the player may edit config
    EXPECT_TRUE(importer().verify());
    test::write_text(game / "mods/alpha-1.0.jar", jar_bytes("ALPHA"));  // same name, other jar
    EXPECT_FALSE(importer().verify());
    EXPECT_TRUE(importer().is_installed(archive));  // files are not hashed there
    // A file missing from disk also fails verification.
    fs::remove(game / "mods/alpha-1.0.jar");
    EXPECT_FALSE(importer().verify());
    // A state file that cannot be parsed makes both checks answer false rather than raise an
    // error.
    test::write_text(game / ".korva-launcher/korva-pack-manifest.json", "{not json");
    EXPECT_FALSE(importer().verify());
    EXPECT_FALSE(importer().is_installed(archive));
}

TEST_F(CurseForgeImport, TheApiKeyNeverReachesALogFile) {
    curseforge.publish(200, 2002, "Vivid Pack.zip", resource_pack, "Vivid%20Pack.zip");
    // The first metadata hash is replaced so it no longer matches the served file. The reference
    // has no digest, so this install must fail on the metadata check.
    curseforge.edit_metadata(200, 2002, [](Json& m) { m["data"]["hashes"][0]["value"] = std::string(40, '0'); });
    const fs::path updater_log = game / ".korva-launcher/logs/launcher-updater.log";
    // Appends each log line to a file inside the game directory, so that the importer's own lines
    // land on disk where the search below can reach them.
    auto to_file = [&](const std::string& line) {
        fs::create_directories(updater_log.parent_path());
        std::ofstream(updater_log, std::ios::app) << line << "\n";
    };
    const fs::path archive = pack("p", Json::array({reference(200, 2002)}));
    // error_of returns the text of the thrown failure. That text is then appended to the file just
    // as the importer's log lines are.
    const std::string failed =
        error_of([&] { CurseForgeImporter(game, "korva-test", to_file, {}, options()).install(archive); });
    to_file(failed);  // what the play flow logs of a failure
    // Publishing again restores matching metadata, so the second install succeeds and its log
    // lines are written as well.
    curseforge.publish(200, 2002, "Vivid Pack.zip", resource_pack, "Vivid%20Pack.zip");
    CurseForgeImporter(game, "korva-test", to_file, {}, options()).install(archive);
    EXPECT_NE(test::read_text(updater_log).find("CurseForge metadata integrity mismatch"), std::string::npos);
    // The search covers everything under the temporary folder: archives, trees, game files, the
    // state and the log.
    EXPECT_EQ(all_bytes_below(dir.path()).find(curseforge.api_key()), std::string::npos);
    // Only the API host may receive the key. Download requests to the web and CDN hosts must not
    // carry the header.
    for (const auto& request : curseforge.web().requests()) EXPECT_FALSE(request.has_header("x-api-key"));
    for (const auto& request : curseforge.cdn().requests()) EXPECT_FALSE(request.has_header("x-api-key"));
}

}  // namespace
}  // namespace korva::delivery
