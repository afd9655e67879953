// Reading Mojang's and Fabric's version metadata: rules, library coordinates and paths, native
// code in both forms, inheritance, placeholders.

#include <gtest/gtest.h>

#include "core/errors.h"
#include "launch/launch_command.h"
#include "launch/libraries.h"
#include "launch/library_rules.h"
#include "launch/version_json.h"
#include "support/error_text.h"

namespace korva::launch {
namespace {

using test::value_error_of;

using core::Json;

// Tests how game version metadata is read. rules_allow judges rule lists against a RuleContext.
// maven_path and resolve_libraries turn library entries into files under "libraries/", each
// flagged for the classpath or for native extraction. merge_versions lays an inheriting profile
// over its parent; check_version_id vets directory names; substitute fills "${name}" placeholders.
// Every case uses LINUX, a fixed context (OS name, architecture, kernel version string and one
// feature flag set true), so results do not depend on the host running the tests.
const RuleContext LINUX{"linux", "x86_64", "6.1.0-18-amd64", {{"has_custom_resolution", true}}};

TEST(VersionRules, LastMatchingRuleDecides) {
    // The cases pin the rule semantics. An empty list allows, but a non-empty list starts from
    // disallowed and each matching rule sets the outcome, so the last match decides: allow-all
    // then disallow-linux ends false, while a disallow for another OS never matches and the allow
    // stands. os.version is a regular expression tried on the kernel string, and an invalid
    // pattern such as "([" only fails to match. A feature absent from the context counts as false.
    // An unknown os key, an unknown action or a rules value that is not an array all give false.
    const std::pair<const char*, bool> cases[] = {
        {R"([])", true},
        {R"([{"action": "allow"}])", true},
        {R"([{"action": "allow", "os": {"name": "windows"}}])", false},
        {R"([{"action": "allow", "os": {"name": "linux"}}])", true},
        {R"([{"action": "allow"}, {"action": "disallow", "os": {"name": "linux"}}])", false},
        {R"([{"action": "allow"}, {"action": "disallow", "os": {"name": "osx"}}])", true},
        {R"([{"action": "allow", "os": {"arch": "x86"}}])", false},
        {R"([{"action": "allow", "os": {"arch": "x86_64"}}])", true},
        {R"([{"action": "allow", "os": {"name": "linux", "version": "^6\\."}}])", true},
        {R"([{"action": "allow", "os": {"name": "linux", "version": "^5\\."}}])", false},
        {R"([{"action": "allow", "os": {"version": "(["}}])", false},
        {R"([{"action": "allow", "features": {"has_custom_resolution": true}}])", true},
        {R"([{"action": "allow", "features": {"is_demo_user": true}}])", false},
        {R"([{"action": "allow", "features": {"is_demo_user": false}}])", true},
        {R"([{"action": "allow", "os": {"name": "linux", "flavour": "x"}}])", false},
        {R"([{"action": "maybe"}])", false},
        {R"("allow")", false},
    };
    // Streaming the rule text names the failing case in the test output.
    for (const auto& [rules, allowed] : cases) EXPECT_EQ(rules_allow(Json::parse(rules), LINUX), allowed) << rules;
    // A null Json, as for an entry with no "rules" key, is treated like an empty list and allows.
    EXPECT_TRUE(rules_allow(Json(), LINUX));
}

// Dots in the group become directories, then artifact and version directories, then a file named
// artifact-version[-classifier].jar.
TEST(LibraryNames, MavenCoordinatesBecomeRepositoryPaths) {
    EXPECT_EQ(maven_path("org.ow2.asm:asm:9.7.1"), "org/ow2/asm/asm/9.7.1/asm-9.7.1.jar");
    EXPECT_EQ(maven_path("org.lwjgl:lwjgl:3.3.1:natives-linux"), "org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-linux.jar");
    // An "@ext" suffix replaces the default jar extension: "@zip" gives tiny-1.0.zip.
    EXPECT_EQ(maven_path("net.fabricmc:tiny:1.0@zip"), "net/fabricmc/tiny/1.0/tiny-1.0.zip");
    // Each of these throws a ValueError: fewer than three or more than four parts, an empty part,
    // ".." or a slash inside a part, an empty or path-like extension, a version of "..", and the
    // artifact "con". value_error_of returns "no error" only when nothing was thrown.
    for (const char* bad : {"asm", "org.ow2:asm", "a:b:c:d:e", "org.ow2::1.0", "../..:asm:1", "org:a/../../x:1",
                            "org:asm:1@", "org:asm:1@/x", "org:asm:..", "org:con:1"})
        EXPECT_NE(value_error_of([&] { maven_path(bad); }), "no error") << bad;
}

TEST(LibraryResolution, OrderRulesNativesAndDuplicates) {
    // The fixture mixes both metadata styles: entries with a base "url", entries with a
    // "downloads" block, entries gated by rules, old-style "natives" maps with classifiers, and
    // one coordinate listed twice.
    Json version = Json::parse(R"({"libraries": [
        {"name": "net.fabricmc:fabric-loader:0.16.10", "url": "https://maven.fabricmc.net/", "sha1": "0000000000000000000000000000000000000001"},
        {"name": "org.ow2.asm:asm:9.7.1", "url": "https://maven.fabricmc.net"},
        {"name": "org.ow2.asm:asm:9.3", "downloads": {"artifact": {"path": "org/ow2/asm/asm/9.3/asm-9.3.jar",
            "url": "https://libraries.minecraft.net/org/ow2/asm/asm/9.3/asm-9.3.jar", "sha1": "0000000000000000000000000000000000000002", "size": 5}}},
        {"name": "com.mojang:windows-only:1", "rules": [{"action": "allow", "os": {"name": "windows"}}]},
        {"name": "org.lwjgl:lwjgl:3.3.1:natives-linux", "rules": [{"action": "allow", "os": {"name": "linux"}}],
         "downloads": {"artifact": {"path": "org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-linux.jar",
            "url": "https://libraries.minecraft.net/org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-linux.jar", "sha1": "0000000000000000000000000000000000000003"}}},
        {"name": "org.lwjgl.lwjgl:lwjgl-platform:2.9.4", "natives": {"linux": "natives-linux", "windows": "natives-windows-${arch}"},
         "extract": {"exclude": ["META-INF/"]},
         "downloads": {"classifiers": {"natives-linux": {"path": "org/lwjgl/lwjgl/lwjgl-platform/2.9.4/lwjgl-platform-2.9.4-natives-linux.jar",
            "url": "https://libraries.minecraft.net/x.jar", "sha1": "0000000000000000000000000000000000000004"}}}},
        {"name": "com.mojang:text2speech:1.10.3", "natives": {"windows": "natives-windows"},
         "downloads": {"artifact": {"path": "com/mojang/text2speech/1.10.3/text2speech-1.10.3.jar",
            "url": "https://libraries.minecraft.net/com/mojang/text2speech/1.10.3/text2speech-1.10.3.jar", "sha1": "0000000000000000000000000000000000000005"}}},
        {"name": "org.lwjgl.lwjgl:lwjgl-platform-legacy:2.9.0", "natives": {"linux": "natives-linux"}},
        {"name": "org.lwjgl:lwjgl:3.2.1", "rules": [{"action": "allow", "os": {"name": "osx"}}],
         "downloads": {"artifact": {"path": "org/lwjgl/lwjgl/3.2.1/lwjgl-3.2.1.jar",
            "url": "https://libraries.minecraft.net/org/lwjgl/lwjgl/3.2.1/lwjgl-3.2.1.jar", "sha1": "0000000000000000000000000000000000000008"}}},
        {"name": "org.lwjgl:lwjgl:3.2.2", "rules": [{"action": "allow"}, {"action": "disallow", "os": {"name": "osx"}}],
         "downloads": {"artifact": {"path": "org/lwjgl/lwjgl/3.2.2/lwjgl-3.2.2.jar",
            "url": "https://libraries.minecraft.net/org/lwjgl/lwjgl/3.2.2/lwjgl-3.2.2.jar", "sha1": "0000000000000000000000000000000000000006"}}},
        {"name": "org.lwjgl:lwjgl:3.2.2", "natives": {"linux": "natives-linux"},
         "downloads": {"artifact": {"path": "org/lwjgl/lwjgl/3.2.2/lwjgl-3.2.2.jar",
            "url": "https://libraries.minecraft.net/org/lwjgl/lwjgl/3.2.2/lwjgl-3.2.2.jar", "sha1": "0000000000000000000000000000000000000006"},
            "classifiers": {"natives-linux": {"path": "org/lwjgl/lwjgl/3.2.2/lwjgl-3.2.2-natives-linux.jar",
            "url": "https://libraries.minecraft.net/org/lwjgl/lwjgl/3.2.2/lwjgl-3.2.2-natives-linux.jar", "sha1": "0000000000000000000000000000000000000007"}}}}
    ]})");

    // Resolution runs once, and both the file order and every per-entry flag checked below come
    // from this single result.
    std::vector<Library> libraries = resolve_libraries(version, LINUX);

    std::vector<std::string> paths;
    std::vector<std::string> classpath;
    for (const Library& library : libraries) {
        paths.push_back(library.file.path);
        if (library.classpath) classpath.push_back(library.file.path);
    }
    // Output keeps the listed order, minus the Windows-only and macOS-only entries, with every
    // path prefixed by "libraries/". The second 3.2.2 entry adds only its natives classifier,
    // since its artifact path is already taken.
    EXPECT_EQ(paths,
              (std::vector<std::string>{
                  "libraries/net/fabricmc/fabric-loader/0.16.10/fabric-loader-0.16.10.jar",
                  "libraries/org/ow2/asm/asm/9.7.1/asm-9.7.1.jar",
                  "libraries/org/ow2/asm/asm/9.3/asm-9.3.jar",  // a file of its own, as every listed version
                  "libraries/org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-linux.jar",
                  "libraries/org/lwjgl/lwjgl/lwjgl-platform/2.9.4/lwjgl-platform-2.9.4-natives-linux.jar",
                  "libraries/com/mojang/text2speech/1.10.3/text2speech-1.10.3.jar",
                  "libraries/org/lwjgl/lwjgl/lwjgl-platform-legacy/2.9.0/lwjgl-platform-legacy-2.9.0-natives-linux.jar",
                  "libraries/org/lwjgl/lwjgl/3.2.2/lwjgl-3.2.2.jar",                // listed twice, taken once
                  "libraries/org/lwjgl/lwjgl/3.2.2/lwjgl-3.2.2-natives-linux.jar",  // from the second mention
              }));
    // Natives-map entries stay off the classpath, and so does asm 9.3, because an earlier entry
    // with the same group and artifact (asm 9.7.1) is already on it. Since merge_versions puts the
    // profile's libraries first, the loader's copy of a shared library is the one that wins.
    EXPECT_EQ(classpath, (std::vector<std::string>{
                             "libraries/net/fabricmc/fabric-loader/0.16.10/fabric-loader-0.16.10.jar",
                             "libraries/org/ow2/asm/asm/9.7.1/asm-9.7.1.jar",  // the loader's asm, not the game's
                             "libraries/org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-linux.jar",
                             "libraries/com/mojang/text2speech/1.10.3/text2speech-1.10.3.jar",
                             "libraries/org/lwjgl/lwjgl/3.2.2/lwjgl-3.2.2.jar",
                         }));
    // ASSERT rather than EXPECT, so the indexed checks below never read past the end.
    ASSERT_EQ(libraries.size(), 9u);
    // A base URL without a trailing slash is joined to the Maven path with exactly one slash
    // added.
    EXPECT_EQ(libraries[1].file.url, "https://maven.fabricmc.net/org/ow2/asm/asm/9.7.1/asm-9.7.1.jar");
    EXPECT_EQ(libraries[1].file.sha1, "");  // fetched from the repository's .sha1 when needed
    // Index map: 0 loader, 1 asm 9.7.1, 2 asm 9.3, 3 lwjgl 3.3.1 natives-linux, 4 lwjgl-platform
    // 2.9.4, 5 text2speech, 6 lwjgl-platform-legacy, 7 lwjgl 3.2.2 artifact, 8 its natives
    // classifier.
    EXPECT_FALSE(libraries[2].natives);
    // The 3.3.1 natives jar is a plain artifact whose coordinate carries the classifier. It is
    // flagged natives and also stays on the classpath.
    EXPECT_TRUE(libraries[3].natives);
    // Entry 3 has no "extract" block yet still gets META-INF/ excluded, the same list that entry 4
    // declares explicitly.
    EXPECT_EQ(libraries[3].exclude, std::vector<std::string>{"META-INF/"});
    // Entry 4's natives map sends "linux" to the natives-linux classifier, whose path comes from
    // downloads.classifiers.
    EXPECT_TRUE(libraries[4].natives);
    EXPECT_EQ(libraries[4].exclude, std::vector<std::string>{"META-INF/"});
    EXPECT_FALSE(libraries[5].natives);  // its natives are for Windows only
    // Metadata older than "downloads": the native classifier at its Maven path, Mojang's repository.
    EXPECT_EQ(libraries[6].file.url,
              "https://libraries.minecraft.net/org/lwjgl/lwjgl/lwjgl-platform-legacy/2.9.0/"
              "lwjgl-platform-legacy-2.9.0-natives-linux.jar");
    EXPECT_TRUE(libraries[6].natives);
    EXPECT_FALSE(libraries[7].natives);
    EXPECT_TRUE(libraries[8].natives);
    // The digest comes from the second 3.2.2 entry's classifiers block, not from its artifact.
    EXPECT_EQ(libraries[8].file.sha1, "0000000000000000000000000000000000000007");
}

TEST(LibraryResolution, UnsafeEntriesAreRefusedWhole) {
    // Wraps a single library object in a version document, so each case exercises one entry alone.
    auto with = [](const char* library) { return Json::parse(std::string(R"({"libraries": [)") + library + "]}"); };
    // Each bad entry aborts the whole resolution with exactly this message. They cover a
    // traversing artifact path, a download host that is not allowed, plain http even to an allowed
    // host (checked on the URL built from base and Maven path), a malformed digest, a traversing
    // coordinate and an entry with no name.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"name": "a:b:1", "downloads": {"artifact": {"path": "../../../.bashrc", "url": "https://libraries.minecraft.net/a", "sha1": "0000000000000000000000000000000000000001"}}})",
         "Unsafe path of library a:b:1: libraries/../../../.bashrc"},
        {R"({"name": "a:b:1", "downloads": {"artifact": {"path": "a/b.jar", "url": "https://evil.example/b.jar", "sha1": "0000000000000000000000000000000000000001"}}})",
         "Untrusted download URL: https://evil.example/b.jar"},
        {R"({"name": "a:b:1", "url": "http://maven.fabricmc.net/"})",
         "Untrusted download URL: http://maven.fabricmc.net/a/b/1/b-1.jar"},
        {R"({"name": "a:b:1", "sha1": "not a digest", "url": "https://maven.fabricmc.net/"})",
         "Invalid SHA-1: not a digest"},
        {R"({"name": "a:../../b:1"})", "Invalid library name: a:../../b:1"},
        {R"({"url": "https://maven.fabricmc.net/"})", "Library without a name"},
    };
    // The init-capture binds the structured binding by reference, so the lambda passed to
    // value_error_of can use it.
    for (const auto& [library, message] : cases)
        EXPECT_EQ(value_error_of([&, &library = library] { resolve_libraries(with(library), LINUX); }), message)
            << library;
}

TEST(VersionInheritance, LoaderProfileMergesOverItsGame) {
    Json game = Json::parse(R"({"id": "1.20.1", "jar": "1.20.1", "mainClass": "net.minecraft.client.main.Main",
        "type": "release", "assets": "5", "libraries": [{"name": "g:game-lib:1"}],
        "downloads": {"client": {"sha1": "0000000000000000000000000000000000000001", "size": 1, "url": "u"}},
        "arguments": {"game": ["--username", "${auth_player_name}"], "jvm": ["-cp", "${classpath}"]}})");
    Json fabric = Json::parse(R"({"id": "fabric-loader-0.16.10-1.20.1", "inheritsFrom": "1.20.1",
        "mainClass": "net.fabricmc.loader.impl.launch.knot.KnotClient", "libraries": [{"name": "f:loader:1"}],
        "downloads": {},
        "arguments": {"game": [], "jvm": ["-DFabricMcEmu= net.minecraft.client.main.Main "]}})");

    // The child profile comes first and its parent second.
    Json merged = merge_versions(fabric, game);

    // Scalars the child sets win. Those only the parent has, such as jar and assets, carry
    // through.
    EXPECT_EQ(merged["id"], "fabric-loader-0.16.10-1.20.1");
    EXPECT_EQ(merged["jar"], "1.20.1");
    EXPECT_EQ(merged["mainClass"], "net.fabricmc.loader.impl.launch.knot.KnotClient");
    EXPECT_EQ(merged["assets"], "5");
    EXPECT_EQ(merged["downloads"], game["downloads"]);  // the profile's empty downloads keep the game's digest
    // The merged document names no parent any more.
    EXPECT_FALSE(merged.contains("inheritsFrom"));
    // Libraries are the child's followed by the parent's, which is the order that lets the
    // loader's duplicates take the classpath slot.
    EXPECT_EQ(merged["libraries"], Json::parse(R"([{"name": "f:loader:1"}, {"name": "g:game-lib:1"}])"));
    // Argument lists go the other way: the parent's first, then the child's appended.
    EXPECT_EQ(merged["arguments"]["jvm"],
              Json::parse(R"(["-cp", "${classpath}", "-DFabricMcEmu= net.minecraft.client.main.Main "])"));
    // An empty child list adds nothing, so the parent's game arguments stand unchanged.
    EXPECT_EQ(merged["arguments"]["game"], game["arguments"]["game"]);
}

TEST(VersionIds, OnlySafeNamesBecomeDirectories) {
    for (const char* good : {"1.20.1", "fabric-loader-0.16.10-1.20.1", "24w14a", "1.20.1-forge-47.2.0"})
        EXPECT_EQ(value_error_of([&] { check_version_id(good); }), "no error") << good;
    // Refused are the empty id, "." and "..", either path separator, "con", a trailing dot and an
    // embedded newline. The message repeats the id as given.
    for (const char* bad : {"", ".", "..", "../1.20.1", "a/b", "a\\b", "con", "x.", "1.20.1\n"})
        EXPECT_EQ(value_error_of([&] { check_version_id(bad); }), "Invalid version id: " + std::string(bad)) << bad;
}

TEST(Placeholders, KnownNamesAreReplacedOthersKept) {
    std::map<std::string, std::string> values = {{"natives_directory", "/g/n"}, {"classpath", "a:b"}};
    // Each "${name}" found in the map is replaced by its value.
    EXPECT_EQ(substitute("-Djava.library.path=${natives_directory}", values), "-Djava.library.path=/g/n");
    // Every occurrence is replaced, including adjacent ones: two "${classpath}" give "a:ba:b".
    EXPECT_EQ(substitute("${classpath}${classpath}", values), "a:ba:b");
    // An unknown name, or a "${" with no closing brace, is left exactly as written.
    EXPECT_EQ(substitute("${unknown} ${natives_directory", values), "${unknown} ${natives_directory");
    EXPECT_EQ(substitute("plain", values), "plain");
}

}  // namespace
}  // namespace korva::launch
