/*
 * Serves a synthetic game version and loader profile from the HTTPS test hosts, and keeps a copy
 * of what was served so tests can check the files a launcher wrote. The constructor installs one
 * catch-all GET handler per mirror host, and each handler answers from files_ under mutex_. put
 * routes a URL into files_ by host and path; download adds a digest descriptor and the published_
 * copy; library wraps download for a Maven name. publish_version and publish_fabric build metadata
 * from these pieces, then serve it under its own digest and refresh the listing that points to it.
 */
#include "support/game_mirror.h"

#include "support/filler_bytes.h"
#include "support/zip_archive.h"

#include <stdexcept>

#include "core/hasher.h"

#ifndef KORVA_FAKE_GAME_DIR
#error "KORVA_FAKE_GAME_DIR names the directory of the fake game's jars"
#endif

namespace korva::test {

namespace fs = std::filesystem;
using core::Json;

namespace {

// Base URLs on three of MIRROR_HOSTS; each ends in '/', so a repository path appended to one forms
// a full URL for put.
const std::string MOJANG_LIBRARIES = "https://libraries.minecraft.net/";
const std::string FABRIC_MAVEN = "https://maven.fabricmc.net/";
// The loader list for a game is served at this base plus the game id, and one loader's profile
// lies below that.
const std::string FABRIC_META = "https://meta.fabricmc.net/v2/versions/loader/";

// Turns a colon-separated Maven coordinate into its repository path, and only the group's dots
// become slashes: "com.korva.test:speech:1.0:natives-linux" gives
// "com/korva/test/speech/1.0/speech-1.0-natives-linux.jar". At least three parts are expected, and
// a fourth becomes the classifier suffix.
std::string maven_path(const std::string& coordinate) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t colon; (colon = coordinate.find(':', start)) != std::string::npos; start = colon + 1)
        parts.push_back(coordinate.substr(start, colon - start));
    parts.push_back(coordinate.substr(start));
    std::string group = parts[0];
    for (char& c : group)
        if (c == '.') c = '/';
    return group + "/" + parts[1] + "/" + parts[2] + "/" + parts[1] + "-" + parts[2] +
           (parts.size() > 3 ? "-" + parts[3] : "") + ".jar";
}

// Builds launch arguments in the form version metadata lists them: plain option and placeholder
// pairs first, then entries that a rule allows only when one named feature is true, each holding a
// single value or a list.
Json game_arguments() {
    auto feature = [](const char* name, Json value) {
        return Json{{"rules", Json::array({Json{{"action", "allow"}, {"features", Json{{name, true}}}}})},
                    {"value", std::move(value)}};
    };
    Json game = Json::array({"--username",    "${auth_player_name}",  "--version",   "${version_name}",
                             "--gameDir",     "${game_directory}",    "--assetsDir", "${assets_root}",
                             "--assetIndex",  "${assets_index_name}", "--uuid",      "${auth_uuid}",
                             "--accessToken", "${auth_access_token}", "--clientId",  "${clientid}",
                             "--xuid",        "${auth_xuid}",         "--userType",  "${user_type}",
                             "--versionType", "${version_type}"});
    game.push_back(feature("is_demo_user", "--demo"));
    game.push_back(
        feature("has_custom_resolution", {"--width", "${resolution_width}", "--height", "${resolution_height}"}));
    game.push_back(feature("has_quick_plays_support", {"--quickPlayPath", "${quickPlayPath}"}));
    game.push_back(feature("is_quick_play_singleplayer", {"--quickPlaySingleplayer", "${quickPlaySingleplayer}"}));
    game.push_back(feature("is_quick_play_multiplayer", {"--quickPlayMultiplayer", "${quickPlayMultiplayer}"}));
    game.push_back(feature("is_quick_play_realms", {"--quickPlayRealms", "${quickPlayRealms}"}));
    return game;
}

Json jvm_arguments() {
    // Wraps a value in a single allow rule whose os condition is the given object, so it can match
    // by name or by arch.
    auto os = [](Json os, Json value) {
        return Json{{"rules", Json::array({Json{{"action", "allow"}, {"os", std::move(os)}}})},
                    {"value", std::move(value)}};
    };
    Json jvm = Json::array();
    jvm.push_back(os(Json{{"name", "osx"}}, Json::array({"-XstartOnFirstThread"})));
    jvm.push_back(os(Json{{"name", "windows"}},
                     "-XX:HeapDumpPath=MojangTricksIntelDriversForPerformance_javaw.exe_minecraft.exe.heapdump"));
    jvm.push_back(os(Json{{"arch", "x86"}}, "-Xss1M"));
    // Unconditional options, pushed one item each and in order, so "${classpath}" directly follows
    // "-cp".
    for (const char* plain :
         {"-Djava.library.path=${natives_directory}", "-Djna.tmpdir=${natives_directory}",
          "-Dorg.lwjgl.system.SharedLibraryExtractPath=${natives_directory}",
          "-Dio.netty.native.workdir=${natives_directory}", "-Dminecraft.launcher.brand=${launcher_name}",
          "-Dminecraft.launcher.version=${launcher_version}", "-cp", "${classpath}"})
        jvm.push_back(plain);
    return jvm;
}

// A rule list holding one allow for the named system, which the comments below read as "this
// system only".
Json allow_os(const char* name) {
    return Json::array({Json{{"action", "allow"}, {"os", Json{{"name", name}}}}});
}

}  // namespace

std::string zip_bytes(const std::map<std::string, std::string>& entries) {
    return zip_archive(ZipMembers(entries.begin(), entries.end()));
}

// The directory comes from the KORVA_FAKE_GAME_DIR macro, which the #error above requires at build
// time.
std::string fake_client_jar() {
    return read_text(fs::path(KORVA_FAKE_GAME_DIR) / "fake-client.jar");
}

std::string fake_fabric_loader_jar() {
    return read_text(fs::path(KORVA_FAKE_GAME_DIR) / "fake-fabric-loader.jar");
}

std::string fake_forge_loader_jar() {
    return read_text(fs::path(KORVA_FAKE_GAME_DIR) / "fake-forge-loader.jar");
}

std::string fake_processor_jar() {
    return read_text(fs::path(KORVA_FAKE_GAME_DIR) / "fake-processor.jar");
}

// The manifest starts with an empty version list that publish_version appends to.
GameMirror::GameMirror(TlsBench& bench) : bench_(bench), manifest_(Json{{"versions", Json::array()}}) {
    for (const char* name : MIRROR_HOSTS) {
        TlsHost& host = bench_.add_host(name);
        // The handler captures this and its own copy of the host name, so the object must outlive
        // the server; the destructor ensures this by stopping every host.
        host.server().Get(".*", [this, name = std::string(name)](const httplib::Request& req, httplib::Response& res) {
            // Server threads read files_ while the test thread may call put, so both sides take
            // mutex_.
            std::lock_guard lock(mutex_);
            auto& files = files_[name];
            auto found = files.find(req.path);
            // Lookup is by exact path only, and a path that was never put answers 404 with no
            // body.
            if (found == files.end()) {
                res.status = 404;
                return;
            }
            res.set_content(found->second, "application/octet-stream");
        });
    }
}

// Stopping every host first means no handler is still reading mutex_ or files_ when the members
// are destroyed.
GameMirror::~GameMirror() {
    for (const char* name : MIRROR_HOSTS) bench_.host(name).stop();
}

void GameMirror::put(const std::string& url, std::string bytes) {
    const std::string prefix = "https://";
    std::size_t slash = url.find('/', prefix.size());
    std::lock_guard lock(mutex_);
    files_[url.substr(prefix.size(), slash - prefix.size())][url.substr(slash)] = std::move(bytes);
}

std::size_t GameMirror::requests() const {
    std::size_t count = 0;
    for (const char* name : MIRROR_HOSTS) count += bench_.host(name).request_count();
    return count;
}

// Each path is prefixed with its host name, so host "h" and path "/x" give "h/x" and paths from
// different hosts stay apart.
std::vector<std::string> GameMirror::requested_paths() const {
    std::vector<std::string> paths;
    for (const char* name : MIRROR_HOSTS)
        for (const LoggedRequest& request : bench_.host(name).requests()) paths.push_back(name + request.path);
    return paths;
}

// Serves the bytes and, when relative is not empty, records them as the expected content at that
// relative path. It answers with the sha1, size and url fields of a downloads entry.
Json GameMirror::download(const std::string& url, const std::string& bytes, const std::string& relative) {
    put(url, bytes);
    if (!relative.empty()) published_[relative] = bytes;
    return Json{{"sha1", sha1_hex(bytes)}, {"size", bytes.size()}, {"url", url}};
}

// Merges the Maven path with the download descriptor into a library entry that has a single
// artifact; the bytes are served on the library host and recorded under "libraries/".
Json GameMirror::library(const std::string& name, const std::string& bytes) {
    std::string path = maven_path(name);
    Json artifact = Json{{"path", path}};
    artifact.update(download(MOJANG_LIBRARIES + path, bytes, "libraries/" + path));
    return Json{{"downloads", Json{{"artifact", artifact}}}, {"name", name}};
}

Json GameMirror::publish_version(const VersionSpec& spec) {
    Json libraries = Json::array();
    libraries.push_back(library("com.korva.test:first:1.0", zip_bytes({{"first.txt", "first"}})));
    libraries.push_back(library("com.korva.test:second:2.1", zip_bytes({{"second.txt", "second"}})));
    // Each extra library's single entry starts with its index, and its filler is seeded by that
    // index, so every jar and digest differ; library_bytes sets their size.
    for (int i = 0; i < spec.extra_libraries; ++i) {
        std::string n = std::to_string(i);
        libraries.push_back(library("com.korva.bench:lib-" + n + ":1.0",
                                    zip_bytes({{"lib" + n + ".txt", n + filler_bytes(spec.library_bytes, i)}})));
    }
    // Present in the metadata, never fetched here: its rule allows Windows only.
    Json windows_only = library("com.korva.test:windows-only:1.0", "never requested");
    windows_only["rules"] = allow_os("windows");
    libraries.push_back(windows_only);
    // The newer form of native code: an artifact of its own, on the classpath, for one system.
    Json native = library("org.lwjgl:lwjgl:3.3.1:natives-linux",
                          zip_bytes({{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n"},
                                     {"linux/x64/org/lwjgl/liblwjgl.so", "new-style native"},
                                     {"org/lwjgl/Version.class", "not native"}}));
    native["rules"] = allow_os("linux");
    libraries.push_back(native);
    // The form of game versions 1.13 to 1.18.2: a module listed plain, then once more under the
    // same name with its native classifiers beside the same artifact.
    Json module = library("com.korva.test:speech:1.0", zip_bytes({{"speech.txt", "speech"}}));
    // Allowed everywhere except on the system named osx.
    module["rules"] = Json::array({Json{{"action", "allow"}}, Json{{"action", "disallow"}, {"os", {{"name", "osx"}}}}});
    libraries.push_back(module);
    // The classifier shares the module's group, name and version, so both files lie in the same
    // repository directory.
    std::string speech_path = maven_path("com.korva.test:speech:1.0:natives-linux");
    Json speech_natives = Json{{"path", speech_path}};
    speech_natives.update(
        download(MOJANG_LIBRARIES + speech_path,
                 zip_bytes({{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n"}, {"libspeech.so", "paired native"}}),
                 "libraries/" + speech_path));
    module["downloads"]["classifiers"] = Json{{"natives-linux", speech_natives}};
    // Only the Linux classifier is published; the Windows name in natives points at nothing the
    // mirror serves.
    module["natives"] = Json{{"linux", "natives-linux"}, {"windows", "natives-windows"}};
    module["extract"] = Json{{"exclude", Json::array({"META-INF/"})}};
    libraries.push_back(module);
    // The older form: a classifier per system, unpacked without its META-INF.
    std::string platform_path = maven_path("org.lwjgl.lwjgl:lwjgl-platform:2.9.4:natives-linux");
    Json classifier = Json{{"path", platform_path}};
    classifier.update(download(MOJANG_LIBRARIES + platform_path,
                               zip_bytes({{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n"},
                                          {"liblwjgl64.so", "old-style native"},
                                          {"sub/libjinput.so", "old-style nested"}}),
                               "libraries/" + platform_path));
    // This entry carries classifiers only and no artifact, and "${arch}" in its Windows name is
    // left unexpanded.
    libraries.push_back(Json{{"downloads", Json{{"classifiers", Json{{"natives-linux", classifier}}}}},
                             {"extract", Json{{"exclude", Json::array({"META-INF/"})}}},
                             {"name", "org.lwjgl.lwjgl:lwjgl-platform:2.9.4"},
                             {"natives", Json{{"linux", "natives-linux"}, {"windows", "natives-windows-${arch}"}}}});

    Json objects = Json::object();
    // Each object is served and recorded under the first two hex characters of its digest and then
    // the full digest, so a digest "ab12…" lies at "ab/ab12…". The content starts with the index,
    // so no two objects share a digest.
    for (int i = 0; i < spec.asset_objects; ++i) {
        std::string content = "asset object " + std::to_string(i) + filler_bytes(spec.asset_bytes, i);
        std::string hash = sha1_hex(content);
        put("https://resources.download.minecraft.net/" + hash.substr(0, 2) + "/" + hash, content);
        published_["assets/objects/" + hash.substr(0, 2) + "/" + hash] = content;
        objects["minecraft/korva/object-" + std::to_string(i) + ".txt"] =
            Json{{"hash", hash}, {"size", content.size()}};
    }
    // The index is serialized once, so its digest, URL and recorded copy all describe these exact
    // bytes.
    std::string index = Json{{"objects", objects}}.dump();
    Json asset_index = Json{{"id", "5"}};
    asset_index.update(download("https://piston-meta.mojang.com/v1/packages/" + sha1_hex(index) + "/5.json", index,
                                "assets/indexes/5.json"));
    // totalSize is set to 0 after the descriptor fields are merged; it is not derived from the
    // objects.
    asset_index["totalSize"] = 0;

    // An empty client_jar in the spec selects the fake client jar.
    std::string client = spec.client_jar.empty() ? fake_client_jar() : spec.client_jar;
    std::string logging = "<Configuration status=\"WARN\"></Configuration>\n";
    Json logging_file = Json{{"id", "client-1.12.xml"}};
    logging_file.update(download("https://piston-data.mojang.com/v1/objects/" + sha1_hex(logging) + "/client-1.12.xml",
                                 logging, "assets/log_configs/client-1.12.xml"));

    Json version = {
        {"arguments", Json{{"game", game_arguments()}, {"jvm", jvm_arguments()}}},
        {"assetIndex", asset_index},
        {"assets", "5"},
        {"complianceLevel", 1},
        {"downloads",
         Json{{"client", download("https://piston-data.mojang.com/v1/objects/" + sha1_hex(client) + "/client.jar",
                                  client, "versions/" + spec.id + "/" + spec.id + ".jar")}}},
        {"id", spec.id},
        {"javaVersion", Json{{"component", "java-runtime-gamma"}, {"majorVersion", 17}}},
        {"libraries", libraries},
        {"logging", Json{{"client", Json{{"argument", "-Dlog4j.configurationFile=${path}"},
                                         {"file", logging_file},
                                         {"type", "log4j2-xml"}}}}},
        {"mainClass", spec.main_class},
        {"minimumLauncherVersion", 21},
        {"releaseTime", "2023-06-12T13:25:51+00:00"},
        {"time", "2023-06-12T13:25:51+00:00"},
        {"type", "release"},
    };
    // edit runs before serialization, so the digest in the URL and in the manifest entry matches
    // the edited bytes even when the edit breaks a field on purpose.
    if (spec.edit) spec.edit(version);
    std::string bytes = version.dump(2);
    // The URL embeds the digest of the indented text, which is exactly the text that is served.
    std::string url = "https://piston-meta.mojang.com/v1/packages/" + sha1_hex(bytes) + "/" + spec.id + ".json";
    put(url, bytes);
    manifest_["versions"].push_back(Json{{"id", spec.id},
                                         {"type", "release"},
                                         {"url", url},
                                         {"time", "2023-06-12T13:25:51+00:00"},
                                         {"releaseTime", "2023-06-12T13:25:51+00:00"},
                                         {"sha1", sha1_hex(bytes)},
                                         {"complianceLevel", 1}});
    // The whole manifest is served again after each publish, so it lists every version published
    // so far, in publish order.
    put("https://piston-meta.mojang.com/mc/game/version_manifest_v2.json", manifest_.dump());
    return version;
}

Json GameMirror::publish_fabric(const std::string& game, const std::string& loader, const LoaderSpec& spec) {
    // With with_digest false, the profile entry carries only the name and the base url, and the
    // digest is served beside the jar as a .sha1 file holding the hex text. Otherwise the entry
    // takes sha1 and size from the descriptor.
    auto maven_library = [&](const std::string& name, const std::string& bytes, bool with_digest) {
        std::string path = maven_path(name);
        Json listed = download(FABRIC_MAVEN + path, bytes, "libraries/" + path);
        if (!with_digest) {
            // Maven's own digest file, for a library the profile lists without one.
            put(FABRIC_MAVEN + path + ".sha1", sha1_hex(bytes));
            return Json{{"name", name}, {"url", FABRIC_MAVEN}};
        }
        return Json{{"name", name}, {"url", FABRIC_MAVEN}, {"sha1", listed["sha1"]}, {"size", listed["size"]}};
    };
    // For loader "0.16.0" and game "1.20.1" the id is "fabric-loader-0.16.0-1.20.1".
    const std::string id = "fabric-loader-" + loader + "-" + game;
    Json profile = {
        {"id", id},
        {"inheritsFrom", game},
        {"releaseTime", "2025-01-01T00:00:00+0000"},
        {"time", "2025-01-01T00:00:00+0000"},
        {"type", "release"},
        {"downloads", Json::object()},  // as installed profiles carry it: the game's client jar stays
        {"mainClass", spec.main_class.empty() ? "korva.fake.loader.KnotClient" : spec.main_class},
        {"arguments",
         Json{{"game", Json::array()}, {"jvm", Json::array({"-DFabricMcEmu= net.minecraft.client.main.Main "})}}},
        {"libraries",
         Json::array({maven_library("org.ow2.asm:asm:9.7.1", zip_bytes({{"asm.txt", "asm"}}), true),
                      maven_library("net.fabricmc:intermediary:" + game, zip_bytes({{"i.txt", game}}), false),
                      maven_library("net.fabricmc:fabric-loader:" + loader,
                                    spec.jar.empty() ? fake_fabric_loader_jar() : spec.jar, true)})},
    };
    // The profile is served as compact JSON under the game and loader path.
    put(FABRIC_META + game + "/" + loader + "/profile/json", profile.dump());
    // An unstable pre-release comes first, then the requested loader marked stable, so only a
    // choice made by the stable flag picks the requested loader.
    Json list = Json::array({Json{{"loader", Json{{"version", "0.99.0-beta.1"}, {"stable", false}}}},
                             Json{{"loader", Json{{"version", loader}, {"stable", true}}}}});
    put(FABRIC_META + game, list.dump());
    return profile;
}

// Parses key=value lines. loader, cwd, ticket and library_path keep the last value seen, arg and
// jvm lines accumulate in file order, and classpath is split at ':'. A final newline ends the loop
// without adding an empty line, because start then equals the text's size; a last line with no
// newline is still read to the end.
GameReport read_game_report(const fs::path& game_dir) {
    GameReport report;
    std::string text = read_text(game_dir / "fake-game-report.txt");
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        std::size_t equals = line.find('=');
        std::string key = line.substr(0, equals), value = line.substr(equals + 1);
        if (key == "loader") report.loader = value;
        if (key == "arg") report.args.push_back(value);
        if (key == "cwd") report.cwd = value;
        if (key == "ticket") report.ticket = value;
        if (key == "jvm") report.jvm.push_back(value);
        if (key == "library_path") report.library_path = value;
        if (key == "classpath") {
            std::size_t from = 0;
            // For "classpath=a.jar:b.jar" this gives a.jar and then b.jar; a value with no ':'
            // becomes a single item.
            for (std::size_t colon; (colon = value.find(':', from)) != std::string::npos; from = colon + 1)
                report.classpath.push_back(value.substr(from, colon - from));
            report.classpath.push_back(value.substr(from));
        }
    }
    return report;
}

}  // namespace korva::test
