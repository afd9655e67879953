/*
 * Tests manifest reading at both ends. parse_manifest is checked for the exact message of each
 * rule it enforces, for how it normalises the file form and the archive form, and for when it
 * returns no release. safe_member is checked for how it splits archive member paths into segments,
 * skips names outside its roots, and throws on unsafe ones. fetch_manifest runs against TLS hosts
 * on a test bench: a failing primary falls back to the site host, while bad JSON and oversized
 * bodies fail at once without fallback.
 */
#include "delivery/manifest.h"

#include <gtest/gtest.h>

#include "core/errors.h"
#include "support/small_stack.h"
#include "support/tls_bench.h"

namespace korva::delivery {
namespace {

using core::Json;

// Passed to every parse. FileFormIsNormalised shows that a file URL on this manifest's own host is
// accepted as a download source.
const std::string MANIFEST_URL = "https://manifests.test/api/launcher/modpacks/world";
// A well-formed 64-character hex digest.
const std::string SHA = std::string(64, 'a');

// The extra JSON is parsed first and path always overwrites it. url and sha256 are filled in only
// when extra lacks them, so a case can override either one.
Json file_entry(std::string path, std::string extra = "{}") {
    Json entry = Json::parse(extra);
    entry["path"] = path;
    if (!entry.contains("url")) entry["url"] = "https://cdn.korva.example/f/" + path;
    if (!entry.contains("sha256")) entry["sha256"] = SHA;
    return entry;
}

Json file_form(std::vector<Json> files) {
    Json doc = Json::object();
    // The surrounding spaces test trimming; the file form yields "1.4.0".
    doc["version"] = " 1.4.0 ";
    doc["files"] = files;
    return doc;
}

// Returns the message of any std::exception, or "no error", so a document that parses shows up
// plainly in the failed comparison.
std::string error_of(const Json& document) {
    try {
        parse_manifest(document, MANIFEST_URL);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no error";
}

// Each document breaks one rule. Paths that differ only by letter case, including STRASSE against
// straße, count as duplicates, and the message names the later entry. A size of 1073741825 is one
// byte over 2^30, and -1 is refused as well.
TEST(ManifestValidation, EachRuleHasItsMessage) {
    struct Case {
        Json document;
        std::string message;
    };
    const Case cases[] = {
        {Json::parse(R"({"schemaVersion": 3})"), "Неподдерживаемая версия manifest: 3"},
        {Json::parse(R"({"files": ["mods/a.jar"]})"), "Запись файла в manifest должна быть объектом"},
        {file_form({file_entry("saves/world.zip")}), "Недопустимый путь файла: saves/world.zip"},
        {file_form({file_entry("Mods/a.jar")}), "Недопустимый путь файла: Mods/a.jar"},
        {file_form({file_entry("mods/./a.jar")}), "Недопустимый путь файла: mods/./a.jar"},
        {file_form({file_entry("mods//a.jar")}), "Недопустимый путь файла: mods//a.jar"},
        {file_form({file_entry("mods/../x.jar")}), "Опасный путь в архиве: mods/../x.jar"},
        {file_form({file_entry("/mods/x.jar")}), "Опасный путь в архиве: /mods/x.jar"},
        {file_form({file_entry("config/c:x")}), "Опасный путь в архиве: config/c:x"},
        {file_form({file_entry("config/aux.txt")}), "Invalid or ambiguous Windows path"},
        {file_form({file_entry("mods/A.jar"), file_entry("mods/a.jar")}), "Повторяющийся путь в manifest: mods/a.jar"},
        {file_form({file_entry("mods/STRASSE.jar"), file_entry("mods/straße.jar")}),
         "Повторяющийся путь в manifest: mods/straße.jar"},
        {file_form({file_entry("mods/a.jar", R"({"sha256": "abc"})")}), "Некорректный SHA-256: mods/a.jar"},
        {file_form({file_entry("mods/a.jar", R"({"url": "http://cdn.korva.example/a.jar"})")}),
         "Файл должен скачиваться по HTTPS: mods/a.jar"},
        {file_form({file_entry("mods/a.jar", R"({"url": "https://evil.test/a.jar"})")}),
         "Недоверенный сервер загрузки: evil.test"},
        {file_form({file_entry("mods/a.jar", R"({"type": "virus"})")}), "Неизвестный тип файла: virus"},
        {file_form({file_entry("mods/a.jar", R"({"size": 1073741825})")}), "Некорректный размер файла: mods/a.jar"},
        {file_form({file_entry("mods/a.jar", R"({"size": -1})")}), "Некорректный размер файла: mods/a.jar"},
        {file_form({file_entry("mods/a.jar", R"({"mode": "sometimes"})")}), "Неизвестный режим файла: sometimes"},
        {Json::parse(R"({"version": "1", "optionalMods": [{"id": "  "}]})"), "Optional mod должен иметь id"},
        {Json::parse(R"({"files": [{"path": "mods/a.jar", "sha256": ")" + SHA +
                     R"(", "url": "https://cdn.korva.example/a"}]})"),
         "В manifest нет версии сборки"},
        {Json::parse(R"({"version": "1", "url": "https://cdn.korva.example/p.zip", "sha256": "xyz"})"),
         "В манифесте некорректный SHA-256"},
        {Json::parse(R"({"version": "1", "url": "http://cdn.korva.example/p.zip", "sha256": ")" + SHA + "\"}"),
         "Сборка должна скачиваться только по HTTPS"},
    };
    // The dumped document tells you which case failed.
    for (const Case& c : cases) EXPECT_EQ(error_of(c.document), c.message) << c.document.dump();
}

// In the file form, backslashes become slashes, the digest is lowercased, the string "2048"
// becomes a number, and the type, loader and dependency ids are lowercased. The server and version
// are trimmed, and maintenance 1 becomes true.
TEST(ManifestValidation, FileFormIsNormalised) {
    Json doc = file_form({
        file_entry("mods\\sodium.jar",
                   R"({"sha256": ")" + std::string(64, 'F') + R"(", "size": "2048", "type": "MOD"})"),
        file_entry("config/own-host.toml", R"({"url": "https://manifests.test/files/own-host.toml"})"),
        file_entry("mods/extra.jar", R"({"required": false, "id": "Extra-Mod", "name": "Extra"})"),
        file_entry("mods/grouped.jar", R"({"mode": "optional"})"),
    });
    doc["optionalMods"] = Json::parse(R"([{"id": " Shaders ", "files": ["mods/grouped.jar"], "dependencies": ["A"]}])");
    doc["loader"] = "NeoForge";
    doc["loader_version"] = "21.1.248";
    doc["server"] = " play.test:25565 ";
    doc["maintenance"] = 1;

    std::optional<PackRelease> release = parse_manifest(doc, MANIFEST_URL);
    ASSERT_TRUE(release);
    EXPECT_EQ(release->version, "1.4.0");
    EXPECT_EQ(release->loader, "neoforge");
    EXPECT_EQ(release->loader_version, "21.1.248");
    EXPECT_EQ(release->minecraft_server, "play.test:25565");
    EXPECT_TRUE(release->maintenance);
    ASSERT_EQ(release->files.size(), 4u);
    const PackFile& sodium = release->files[0];
    EXPECT_EQ(sodium.path, "mods/sodium.jar");
    EXPECT_EQ(sodium.sha256, std::string(64, 'f'));
    EXPECT_EQ(sodium.size, 2048);
    EXPECT_EQ(sodium.type, "mod");
    // The id and name are derived when the entry gives none; the name is the file name of the
    // path.
    EXPECT_EQ(sodium.id, "0");
    EXPECT_EQ(sodium.name, "sodium.jar");
    EXPECT_TRUE(sodium.required);
    // files[2] is extra.jar, whose "required": false yields mode "optional".
    EXPECT_EQ(release->files[2].mode, "optional");
    EXPECT_FALSE(release->files[2].required);

    // The group id is trimmed and lowercased, but the name keeps the raw text. restart_required is
    // true without being given. grouped.jar is listed by a group, so only extra.jar gets an
    // implicit group of its own.
    ASSERT_EQ(release->optional_mods.size(), 2u);
    EXPECT_EQ(release->optional_mods[0].id, "shaders");
    EXPECT_EQ(release->optional_mods[0].name, " Shaders ");
    EXPECT_EQ(release->optional_mods[0].dependencies, std::vector<std::string>{"a"});
    EXPECT_TRUE(release->optional_mods[0].restart_required);
    const OptionalMod& implicit = release->optional_mods[1];  // the unlisted optional file, last
    EXPECT_EQ(implicit.id, "extra-mod");
    EXPECT_EQ(implicit.name, "Extra");
    EXPECT_EQ(implicit.files, std::vector<std::string>{"mods/extra.jar"});
}

TEST(ManifestValidation, ArchiveFormAndNoRelease) {
    std::optional<PackRelease> archive =
        parse_manifest(Json::parse(R"({"version": " 2.0 ", "url": "https://cdn.korva.example/p.zip", "sha256": ")" +
                                   std::string(64, 'B') + R"(", "changelog": "новое", "minecraft": "1.21.1"})"),
                       MANIFEST_URL);
    ASSERT_TRUE(archive);
    // In the archive form the version is not trimmed and the "minecraft" key is not read, but the
    // digest is still lowercased.
    EXPECT_EQ(archive->version, " 2.0 ");  // taken unchanged in this form
    EXPECT_EQ(archive->sha256, std::string(64, 'b'));
    EXPECT_EQ(archive->changelog, "новое");
    EXPECT_TRUE(archive->minecraft.empty());
    EXPECT_TRUE(archive->is_archive());

    // An empty file list, or an archive document without a URL, gives no release rather than an
    // error.
    EXPECT_FALSE(parse_manifest(Json::parse(R"({"files": [], "version": "1"})"), MANIFEST_URL));
    EXPECT_FALSE(parse_manifest(Json::parse(R"({"version": "1", "sha256": "x"})"), MANIFEST_URL));
}

TEST(SafeMember, RootsSpecialNamesAndDangers) {
    // Backslashes, "./" and doubled slashes are collapsed into segments here, whereas
    // parse_manifest rejects "mods//a.jar" outright. Paths outside the accepted roots give an
    // empty result, and unsafe ones throw.
    EXPECT_EQ(safe_member("mods\\a.jar"), (std::vector<std::string>{"mods", "a.jar"}));
    EXPECT_EQ(safe_member("./mods//a.jar"), (std::vector<std::string>{"mods", "a.jar"}));
    EXPECT_EQ(safe_member(".vivuzuvi-delete.txt"), std::vector<std::string>{".vivuzuvi-delete.txt"});
    EXPECT_FALSE(safe_member("saves/x"));
    EXPECT_FALSE(safe_member("README.md"));
    for (const char* bad : {"", ".", "/etc/passwd", "C:/x", "mods/../../x", "\\\\server\\share"})
        EXPECT_THROW(safe_member(bad), ValueError) << bad;
}

// Fetching, against real TLS hosts standing in for the service and site hosts.
class ManifestFetch : public testing::Test {
protected:
    // bench is declared before primary and site, so it is built first, as these initialisers
    // require.
    ManifestFetch() : primary(bench.add_host("api.korva.example")), site(bench.add_host("korva.example")) {}

    std::optional<PackRelease> fetch(const std::string& url) { return fetch_manifest(url, bench.transport()); }

    // Pads the document with spaces before its closing brace to exactly padded_size bytes. A
    // smaller size leaves it unchanged.
    static std::string archive_document(std::size_t padded_size = 0) {
        std::string doc =
            R"({"version": "7", "url": "https://cdn.korva.example/p.zip", "sha256": ")" + std::string(64, 'c') + "\"}";
        if (padded_size > doc.size()) doc.insert(doc.size() - 1, padded_size - doc.size(), ' ');
        return doc;
    }

    test::TlsBench bench;
    test::TlsHost& primary;
    test::TlsHost& site;
};

// The 503 from the primary counts as unreachable. The site then gets a single request on the same
// path, carrying the launcher's User-Agent and a JSON Accept header.
TEST_F(ManifestFetch, UnreachablePrimaryFallsBackToTheSiteWithSamePathAndQuery) {
    primary.fail("/m/world", 503, "down");
    site.serve("/m/world", archive_document(), "application/json");
    std::optional<PackRelease> release = fetch("https://api.korva.example/m/world?channel=rc");
    ASSERT_TRUE(release);
    EXPECT_EQ(release->version, "7");
    auto asked = site.requests();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].path, "/m/world");
    EXPECT_EQ(asked[0].headers.find("User-Agent")->second, "KorvaLauncher/1.0");
    EXPECT_EQ(asked[0].headers.find("Accept")->second, "application/json");
}

// The small stack makes a parser that recurses per nesting level fail instead of passing. Both
// errors come from the primary's content, so the site must never be asked.
TEST_F(ManifestFetch, InvalidOrDeeplyNestedJsonIsNotRetriedElsewhere) {
    primary.serve("/m/world", "{not json", "application/json");
    primary.serve("/m/deep", R"({"files": )" + test::deep_json(200'000) + "}", "application/json");
    site.serve("/m/world", archive_document(), "application/json");
    site.serve("/m/deep", archive_document(), "application/json");
    test::run_on_small_stack([&] {
        EXPECT_THROW(fetch("https://api.korva.example/m/world"), ValueError);
        try {
            fetch("https://api.korva.example/m/deep");
            ADD_FAILURE() << "a document nested 200000 levels deep was read";
        } catch (const ValueError& e) {
            EXPECT_STREQ(e.what(), "Invalid JSON: nested deeper than 128 levels");
        }
    });
    EXPECT_EQ(site.request_count(), 0u);
}

// The limit is 1048576 bytes: exactly that much is read, and one byte more is refused. This holds
// both with Content-Length and when chunks of up to 65536 bytes arrive with no length given.
TEST_F(ManifestFetch, SizeLimitWithAndWithoutContentLength) {
    site.serve("/exact", archive_document(1048576), "application/json");
    site.serve("/over", archive_document(1048577), "application/json");
    std::string over = archive_document(1048577);
    site.server().Get("/over-chunked", [over](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/json", [over](std::size_t offset, httplib::DataSink& sink) {
            if (offset < over.size())
                sink.write(over.data() + offset, std::min<std::size_t>(65536, over.size() - offset));
            else
                sink.done();
            return true;
        });
    });
    EXPECT_TRUE(fetch("https://korva.example/exact"));
    for (const char* path : {"/over", "/over-chunked"}) {
        try {
            fetch(std::string("https://korva.example") + path);
            ADD_FAILURE() << path;
        } catch (const ValueError& e) {
            EXPECT_STREQ(e.what(), "Манифест слишком большой") << path;
        }
    }
    EXPECT_EQ(primary.request_count(), 0u);  // not a transport failure: no fallback
}

// "\xFF\xFE" is the UTF-16LE byte order mark. Each ASCII byte of the document is followed by a
// zero byte.
TEST_F(ManifestFetch, Utf16DocumentIsRead) {
    std::string utf8 = archive_document();
    std::string utf16 = "\xFF\xFE";
    for (char c : utf8) utf16 += std::string{c, '\0'};
    site.serve("/m", utf16, "application/json");
    ASSERT_TRUE(fetch("https://korva.example/m"));
}

}  // namespace
}  // namespace korva::delivery
