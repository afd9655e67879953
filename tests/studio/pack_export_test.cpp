// Client and server packs of a creator project: what each holds, in which order, and that a
// refused or failed export leaves nothing behind.

#include <gtest/gtest.h>

#include <sstream>

#include "core/errors.h"
#include "core/hasher.h"
#include "studio/studio_fixture.h"
#include "support/error_text.h"

namespace korva::studio {
namespace {

using core::Json;
using instances::test_helpers::files_below;
using instances::test_helpers::run_tool;

// Tests studio_.export_pack on a fixture project. The constructor adds mods for each side, an
// unrecorded stray jar, config, resource, shader, script and data files, a save that must never be
// packed, and a banner picture, then classifies each mod's side. entries_of checks the archive
// with unzip -t and lists its entry names in archive order with unzip -Z1, so tests compare exact
// ordered lists. Other tests show that refused exports leave existing files untouched and that an
// export failing midway leaves the output directory empty.
std::vector<std::string> entries_of(const std::filesystem::path& pack) {
    run_tool({"unzip", "-tq", core::utf8_of(pack)});
    std::istringstream listing(run_tool({"unzip", "-Z1", core::utf8_of(pack)}));
    std::vector<std::string> entries;
    for (std::string line; std::getline(listing, line);) entries.push_back(line);
    return entries;
}

class PackExportTest : public test_fixture::StudioFixture {
protected:
    PackExportTest() {
        add_fabric_mod("api.jar", "fabric-api");
        add_fabric_mod("hud.jar", "hud", R"("depends": {"fabric-api": "*"})");
        add_fabric_mod("gen.jar", "gen");
        // old.jar appears in neither pack's listing below.
        add_mod("old.jar", {{"fabric.mod.json", test_fixture::fabric_mod("old")}}, false);
        // A text file in a subfolder of mods appears in neither pack.
        write("mods/extras/readme.txt", "not a mod");
        write("mods/stray.jar", "a file no record knows");  // picked up by the record as a mod
        write("config/hud.toml", "scale = 2");
        write("config/sub/deep.toml", "x");
        write("resourcepacks/faithful.zip", "rp");
        write("shaderpacks/sky.zip", "shader");
        write("kubejs/startup.js", "// js");
        write("datapacks/bonus.zip", "dp");
        write("saves/world/level.dat", "never packed");
        // Mods marked both go into both packs, client mods only into the client pack, and server
        // mods only into the server pack.
        studio_.classify(id_, {"api.jar", "stray.jar"}, "both");
        studio_.classify(id_, {"hud.jar"}, "client");
        studio_.classify(id_, {"gen.jar"}, "server");
        save_project([&](Json& project) {
            project["version"] = "1.4.2";
            // The banner comes from Banner.PNG and is packed as banner.png.
            project["presentation"]["banner"] = picture(dir_ / "art/Banner.PNG", 1920, 1080);
            project["metadata"] = Json{{"summary", "Остров"}};
        });
    }
    std::filesystem::path out(const std::string& name) { return dir_ / "out" / name; }
    void SetUp() override { std::filesystem::create_directories(dir_ / "out"); }
};

TEST_F(PackExportTest, ClientAndServerPacksHoldExactlyTheirFilesInOrder) {
    // false builds the client pack and true the server pack, and the call returns the destination
    // path.
    const std::filesystem::path client = studio_.export_pack(id_, out("client.zip"), false);
    EXPECT_EQ(client, out("client.zip"));
    // The order is mods, config, resourcepacks, shaderpacks, kubejs, datapacks, then the
    // presentation, with the manifest last. The saves are never included.
    EXPECT_EQ(entries_of(client),
              (std::vector<std::string>{"mods/api.jar", "mods/hud.jar", "mods/stray.jar", "config/hud.toml",
                                        "config/sub/deep.toml", "resourcepacks/faithful.zip", "shaderpacks/sky.zip",
                                        "kubejs/startup.js", "datapacks/bonus.zip", "korva-presentation/banner.png",
                                        "korva-local-manifest.json"}));
    const std::filesystem::path server = studio_.export_pack(id_, out("server.zip"), true);
    // The server pack drops hud.jar, resource packs and shader packs, but adds gen.jar.
    EXPECT_EQ(entries_of(server),
              (std::vector<std::string>{"mods/api.jar", "mods/gen.jar", "mods/stray.jar", "config/hud.toml",
                                        "config/sub/deep.toml", "kubejs/startup.js", "datapacks/bonus.zip",
                                        "korva-presentation/banner.png", "korva-local-manifest.json"}));

    const std::string manifest_text =
        instances::test_helpers::run_tool({"unzip", "-p", core::utf8_of(server), "korva-local-manifest.json"});
    const Json manifest = Json::parse(manifest_text);
    std::vector<std::string> keys;
    // The key order is compared, so the manifest must keep its fields in insertion order.
    for (const auto& [key, value] : manifest.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"schema", "official", "signed", "name", "version", "channel", "scope",
                                              "minecraft", "loader", "loader_version", "presentation", "metadata",
                                              "changelog", "sha256"}));
    EXPECT_EQ(manifest["official"], false);
    EXPECT_EQ(manifest["signed"], false);
    EXPECT_EQ(manifest["version"], "1.4.2");
    EXPECT_EQ(manifest["scope"], "local");
    EXPECT_EQ(manifest["loader_version"], "0.16.5");
    EXPECT_EQ(manifest["presentation"], (Json{{"banner", "korva-presentation/banner.png"}}));
    EXPECT_EQ(manifest["metadata"]["summary"], "Остров");
    EXPECT_NE(manifest_text.find("Остров"), std::string::npos) << "non-ASCII text is kept as it is";
    // The server pack has 9 entries, and every one except the manifest itself has a hash: 8.
    EXPECT_EQ(manifest["sha256"].size(), 8u);
    EXPECT_EQ(manifest["sha256"]["config/hud.toml"], core::sha256_hex("scale = 2"));
    // The banner's hash is taken from the source file, which matches the bytes stored under its
    // new name.
    EXPECT_EQ(manifest["sha256"]["korva-presentation/banner.png"], digest(dir_ / "art/Banner.PNG"));
}

TEST_F(PackExportTest, RefusedExportsChangeNothing) {
    // An existing destination is never overwritten, and the error names its path.
    test::write_text(out("taken.zip"), "mine");
    EXPECT_NE(test::error_of<FileSystemError>([&] {
                  studio_.export_pack(id_, out("taken.zip"), false);
              }).find(core::utf8_of(out("taken.zip"))),
              std::string::npos);
    EXPECT_EQ(test::read_text(out("taken.zip")), "mine");

    // home_ is the project folder, and exporting into it is refused.
    EXPECT_EQ(test::value_error_of([&] { studio_.export_pack(id_, home_ / "packs/client.zip", false); }),
              "Экспортируйте пакет за пределы папки проекта");

    // A mod with no side and a missing dependency produces both problems in one message, one per
    // line.
    add_fabric_mod("mystery.jar", "mystery", R"("depends": {"ghost": "*"})");
    EXPECT_EQ(test::value_error_of([&] { studio_.export_pack(id_, out("server.zip"), true); }),
              "Укажите сторону мода: mystery.jar\nmystery.jar — отсутствуют зависимости: ghost");

    studio_.set_capabilities(Capabilities("player"));
    EXPECT_EQ(test::error_of<PermissionError>([&] { studio_.export_pack(id_, out("client.zip"), false); }),
              "Операция недоступна для текущей роли");
    // Only taken.zip remains, so no refused export left any file.
    EXPECT_EQ(files_below(dir_ / "out").size(), 1u);
}

TEST_F(PackExportTest, AnExportThatFailsMidwayLeavesNoFileAndNoTemporary) {
    // Past the per-file ceiling: found only once the earlier entries are written.
    write("datapacks/zz-huge.bin", "");
    // 1073741825 bytes, one past 1 GiB. The zz- prefix puts the file last among the datapacks.
    std::filesystem::resize_file(home_ / "datapacks/zz-huge.bin", std::int64_t{1024} * 1024 * 1024 + 1);
    EXPECT_EQ(test::value_error_of([&] { studio_.export_pack(id_, out("client.zip"), false); }),
              "File exceeds byte limit");
    // Neither the pack nor any temporary file remains after the failure.
    EXPECT_TRUE(std::filesystem::is_empty(dir_ / "out"));
}

}  // namespace
}  // namespace korva::studio
