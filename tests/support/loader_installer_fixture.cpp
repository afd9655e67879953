#include "support/loader_installer_fixture.h"

#include "core/hasher.h"

namespace korva::test {

using core::Json;

namespace {

Json library(GameMirror& mirror, const std::string& name, const std::string& url, const std::string& path,
             const std::string& bytes) {
    mirror.put(url, bytes);
    return Json{
        {"name", name},
        {"downloads",
         Json{{"artifact", Json{{"path", path}, {"url", url}, {"sha1", sha1_hex(bytes)}, {"size", bytes.size()}}}}}};
}

}  // namespace

LoaderFlavor neoforge_flavor(const std::string& game, const std::string& version) {
    const std::string maven = "https://maven.neoforged.net/releases/";
    const std::string folder = "net/neoforged/neoforge/" + version + "/";
    return LoaderFlavor{"neoforge",
                        game,
                        version,
                        "neoforge-" + version,
                        maven,
                        "net.neoforged:neoforge:" + version + ":client",
                        "libraries/" + folder + "neoforge-" + version + "-client.jar",
                        maven + folder + "neoforge-" + version + "-installer.jar"};
}

LoaderFlavor forge_flavor(const std::string& game, const std::string& version) {
    const std::string maven = "https://maven.minecraftforge.net/";
    const std::string full = game + "-" + version;
    const std::string folder = "net/minecraftforge/forge/" + full + "/";
    return LoaderFlavor{"forge",
                        game,
                        version,
                        game + "-forge-" + version,
                        maven,
                        "net.minecraftforge:forge:" + full + ":client",
                        "libraries/" + folder + "forge-" + full + "-client.jar",
                        maven + folder + "forge-" + full + "-installer.jar"};
}

std::string loader_installer(GameMirror& mirror, const LoaderFlavor& flavor, const InstallerSpec& spec) {
    const std::string processor = "com.korva.test:processor:1.0";
    const std::string seed = INSTALLER_SEED, stamp = INSTALLER_STAMP;
    Json profile = {
        {"spec", 1},
        {"profile", flavor.name},
        {"version", flavor.id},
        {"minecraft", flavor.game},
        {"json", "/version.json"},
        {"data",
         {{"SEED", {{"client", "/data/client.txt"}, {"server", "/data/server.txt"}}},
          {"STAMP", {{"client", "'" + stamp + "'"}, {"server", "'server'"}}},
          {"PATCHED", {{"client", "[" + flavor.coordinate + "]"}, {"server", "[" + flavor.coordinate + "]"}}},
          {"PATCHED_SHA", {{"client", "'" + sha1_hex(seed + stamp) + "'"}, {"server", "'0'"}}}}},
        {"processors",
         Json::array(
             {// Never runs on a client: a server step.
              Json{{"sides", Json::array({"server"})}, {"jar", processor}, {"args", Json::array({"--exit", "9"})}},
              Json{{"jar", processor},
                   // Runs with the older of the two helpers the profile lists, as real processors do.
                   {"classpath", Json::array({"com.korva.test:first:1.0", "com.korva.test:helper:1.0"})},
                   {"args", Json::array({"--side", "{SIDE}", "--require", "{MINECRAFT_JAR}", "--require", "{INSTALLER}",
                                         "--require", "{ROOT}/versions/" + flavor.game + "/" + flavor.game + ".json",
                                         "--require", "{LIBRARY_DIR}/com/korva/test/first/1.0/first-1.0.jar", "--in",
                                         "{SEED}", "--append", "{STAMP}", "--out", "{PATCHED}"})},
                   {"outputs", Json{{"{PATCHED}", "{PATCHED_SHA}"}}}}})},
        {"libraries", Json::array({library(mirror, processor, flavor.maven + PROCESSOR_LIBRARY_PATH,
                                           PROCESSOR_LIBRARY_PATH, fake_processor_jar()),
                                   // Two versions of one artifact: the loader's and the processors'.
                                   library(mirror, "com.korva.test:helper:2.0", flavor.maven + HELPER_NEW_PATH,
                                           HELPER_NEW_PATH, zip_bytes({{"helper.txt", "2.0"}})),
                                   library(mirror, "com.korva.test:helper:1.0", flavor.maven + HELPER_OLD_PATH,
                                           HELPER_OLD_PATH, zip_bytes({{"helper.txt", "1.0"}}))})},
    };
    const std::string loader_jar = spec.loader_jar.empty() ? fake_forge_loader_jar() : spec.loader_jar;
    Json version = {
        {"id", flavor.id},
        {"inheritsFrom", flavor.game},
        {"type", "release"},
        {"mainClass", spec.main_class},
        {"arguments", Json{{"game", Json::array({"--launchTarget", "forgeclient"})},
                           // The loader leaves the jars it names to the game's module and loads the rest.
                           {"jvm", Json::array({"-DignoreList=client-extra,${version_name}.jar",
                                                "-DlibraryDirectory=${library_directory}"})}}},
        {"libraries",
         Json::array(
             {library(mirror, "com.korva.test:loader:1.0", flavor.maven + LOADER_LIBRARY_PATH, LOADER_LIBRARY_PATH,
                      loader_jar),
              // Made by the processor: no source, no digest.
              Json{{"name", flavor.coordinate},
                   {"downloads",
                    Json{{"artifact",
                          Json{{"path", flavor.client_path.substr(10)}, {"url", ""}, {"sha1", ""}, {"size", 0}}}}}}})},
    };
    if (spec.edit) spec.edit(profile, version);
    return zip_bytes({{"install_profile.json", profile.dump(2)},
                      {"version.json", version.dump(2)},
                      {"data/client.txt", seed},
                      {"data/server.txt", "server seed"}});
}

void publish_loader_installer(GameMirror& mirror, const LoaderFlavor& flavor, const std::string& bytes,
                              InstallerDigest digest) {
    mirror.put(flavor.installer_url, bytes);
    if (digest == InstallerDigest::sha256) mirror.put(flavor.installer_url + ".sha256", core::sha256_hex(bytes));
    if (digest == InstallerDigest::sha1) mirror.put(flavor.installer_url + ".sha1", sha1_hex(bytes) + "  installer\n");
    if (digest == InstallerDigest::wrong) mirror.put(flavor.installer_url + ".sha256", core::sha256_hex("another jar"));
}

}  // namespace korva::test
