// What the pack import refuses, and that a refusal leaves the game directory as it was: bad
// references, metadata that does not describe the requested file, downloads that are not what
// they claim, unsafe names, redirects off CurseForge, overrides outside the managed folders and
// hostile archive members.

#include <gtest/gtest.h>

#include "core/errors.h"
#include "core/hasher.h"
#include "delivery/curseforge_fixture.h"
#include "delivery/curseforge_metadata.h"
#include "delivery/download_name.h"
#include "support/small_stack.h"

namespace korva::delivery {
namespace {

namespace fs = std::filesystem;
using core::Json;
using std::chrono::milliseconds;
using test::error_of;
using testing_support::ImportTest;
using testing_support::jar_bytes;
using testing_support::reference;
using testing_support::zip_archive;

// The shared start of every refusal raised while fetching fileID 2002. Each case appends its own
// reason, so one comparison checks both which file failed and why.
constexpr const char* FAILED_2002 = "Не удалось загрузить CurseForge fileID 2002: ";

// Fixture for refusal cases. It puts the player's own files in the game directory and records the
// directory's contents first, so each refusal can be compared against that record.
class ImportRefusal : public ImportTest {
protected:
    ImportRefusal() {
        // The player's mod and options file give a refusal something it must leave alone. `before`
        // is taken only after they exist, so the comparison covers them too.
        test::write_text(game / "mods/own.jar", "the player's mod");
        test::write_text(game / "options.txt", "fov:90");
        before = game_files();
    }

    // Installs and answers the error text, checking that nothing in the game directory and no
    // staging folder was left changed.
    std::string refused(const fs::path& archive) {
        // error_of runs the install and answers the text of what it threw. The checks below then
        // compare the directory with the record made in the constructor.
        const std::string error = error_of([&] { importer().install(archive); });
        EXPECT_EQ(game_files(), before) << error;
        // A pack manifest written on refusal would mark the install as done, so its absence is
        // part of "nothing changed".
        EXPECT_FALSE(fs::exists(game / ".korva-launcher/korva-pack-manifest.json")) << error;
        // Refusals that happen before any download may never create the staging folder. When it
        // does exist it must be empty, so no half-fetched file is left behind.
        if (fs::exists(dir / "worlds/.staging")) {
            EXPECT_TRUE(fs::is_empty(dir / "worlds/.staging")) << error;
        }
        return error;
    }

    // The game directory's files by relative path, recorded before any import runs.
    std::map<std::string, std::string> before;
    // A valid jar's bytes, published as file 2002 in most cases below.
    const std::string beta = jar_bytes("beta");
};

// Each case starts from truthful metadata and breaks one field. The import must refuse with that
// case's message after three attempts, with the recorded pauses between them.
TEST_F(ImportRefusal, MetadataThatDoesNotDescribeTheFileFailsAllThreeAttempts) {
    const std::string good_sha1 = test::sha1_hex(beta);
    // name labels the trace, edit changes the published metadata in place, and message is the text
    // expected after FAILED_2002.
    const struct {
        const char* name;
        std::function<void(Json&)> edit;
        std::string message;
    } cases[] = {
        {"wrong mod id", [](Json& m) { m["data"]["modId"] = 999; },
         "CurseForge metadata не соответствует запрошенному файлу"},
        {"wrong file id", [](Json& m) { m["data"]["id"] = 2003; },
         "CurseForge metadata не соответствует запрошенному файлу"},
        {"unavailable", [](Json& m) { m["data"]["isAvailable"] = false; },
         "CurseForge metadata не соответствует запрошенному файлу"},
        {"available as text", [](Json& m) { m["data"]["isAvailable"] = "true"; },
         "CurseForge metadata не соответствует запрошенному файлу"},
        {"zero length", [](Json& m) { m["data"]["fileLength"] = 0; }, "Некорректное имя или размер файла CurseForge"},
        {"boolean length", [](Json& m) { m["data"]["fileLength"] = true; },
         "Некорректное имя или размер файла CurseForge"},
        {"name with a folder", [](Json& m) { m["data"]["fileName"] = "x/beta.jar"; },
         "Некорректное имя или размер файла CurseForge"},
        {"other name", [](Json& m) { m["data"]["fileName"] = "gamma.jar"; },
         "Имя файла не совпадает с CurseForge metadata"},
        {"other length", [](Json& m) { m["data"]["fileLength"] = m["data"]["fileLength"].get<int>() + 1; },
         "CurseForge metadata integrity mismatch"},
        {"mismatching SHA-1", [](Json& m) { m["data"]["hashes"][0]["value"] = std::string(40, 'e'); },
         "CurseForge metadata integrity mismatch"},
        {"hashes not a list", [](Json& m) { m["data"]["hashes"] = Json::object(); },
         "CurseForge API не вернул ожидаемый hash"},
        {"SHA-1 not hex", [](Json& m) { m["data"]["hashes"][0]["value"] = std::string(40, 'z'); },
         "CurseForge API вернул некорректный hash"},
        {"hash not an object", [](Json& m) { m["data"]["hashes"].push_back("sha1"); },
         "CurseForge API вернул некорректный hash"},
        {"two SHA-1",
         [](Json& m) {
             // Algo 1 is the SHA-1 entry as publish writes it. A second algo-1 entry with a
             // different value leaves no single SHA-1 to check against.
             m["data"]["hashes"].push_back({{"algo", 1}, {"value", std::string(40, 'a')}});
         },
         "CurseForge API не вернул однозначный SHA-1"},
        {"no SHA-1", [](Json& m) { m["data"]["hashes"].erase(0); }, "CurseForge API не вернул однозначный SHA-1"},
        {"nested too deep", [](Json& m) { m["data"]["extra"] = Json::parse(test::deep_json(1000)); },
         "Invalid JSON: nested deeper than 128 levels"},
    };
    // One pack serves every case. Its reference to project 200, file 2002 carries no SHA-256, so
    // the import depends on the API metadata for this file.
    const fs::path archive = pack("p", Json::array({reference(200, 2002)}));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Republishing restores truthful metadata before each edit, so edits from earlier cases do
        // not pile up.
        curseforge.publish(200, 2002, "beta.jar", beta);
        curseforge.edit_metadata(200, 2002, c.edit);
        // sleeps collects the pauses the importer asked for. It is cleared so only this case's
        // retries are counted.
        sleeps.clear();
        const std::size_t downloads = curseforge.web().request_count();
        // The deep-JSON case must be refused by the parser's 128-level limit, not by running out
        // of stack. Running on a small stack would crash on unbounded recursion instead of
        // passing.
        test::run_on_small_stack([&] { EXPECT_EQ(refused(archive), FAILED_2002 + c.message); });
        // Three attempts leave two pauses between them: 1000 ms after the first failure and 3000
        // ms after the second.
        EXPECT_EQ(sleeps, (std::vector<milliseconds>{milliseconds(1000), milliseconds(3000)}));
        // A difference of three on the web host shows that each of the three attempts made its
        // download request again.
        EXPECT_EQ(curseforge.web().request_count() - downloads, 3u);
    }
    // The same SHA-1 twice in different letter case is one value.
    curseforge.publish(200, 2002, "beta.jar", beta);
    // An uppercase copy of the digest. toupper takes the char as unsigned char, because a negative
    // char value would be undefined behaviour.
    std::string upper = good_sha1;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    curseforge.edit_metadata(200, 2002, [&](Json& m) {
        // Two algo-1 entries that differ only in letter case count as one SHA-1. So this install
        // succeeds where the "two SHA-1" case failed.
        m["data"]["hashes"].push_back({{"algo", 1}, {"value", upper}});
    });
    importer().install(archive);
    EXPECT_EQ(test::read_text(game / "mods/beta.jar"), beta);
}

TEST_F(ImportRefusal, WithoutAnApiKeyAReferenceWithoutDigestIsNotInstalled) {
    // With the key unset, the import must refuse a reference that has no digest of its own.
    core::unset_env("KORVA_CURSEFORGE_API_KEY");
    curseforge.publish(200, 2002, "beta.jar", beta);
    const std::string error = refused(pack("p", Json::array({reference(200, 2002)})));
    EXPECT_EQ(error, FAILED_2002 + std::string(NO_API_KEY));
    // No request reached the API host: the missing key is noticed before any metadata is asked
    // for.
    EXPECT_EQ(curseforge.api().request_count(), 0u);
    // The refusal still goes through the same three attempts, so there are two pauses.
    EXPECT_EQ(sleeps.size(), 2u);
}

// These references are refused before any network use: an ID that is zero, negative, text,
// fractional or missing, and a SHA-256 that is too short or not hex.
TEST_F(ImportRefusal, BadReferencesAreRefusedAtOnce) {
    const struct {
        Json reference;
        std::string message;
    } cases[] = {
        {{{"projectID", 0}, {"fileID", 2002}}, "Некорректный CurseForge ID"},
        {{{"projectID", 200}, {"fileID", -5}}, "Некорректный CurseForge ID"},
        {{{"projectID", "200"}, {"fileID", 2002}}, "Некорректный CurseForge ID"},
        {{{"projectID", 200}, {"fileID", 20.5}}, "Некорректный CurseForge ID"},
        {{{"fileID", 2002}}, "Некорректный CurseForge ID"},
        {{{"projectID", 200}, {"fileID", 2002}, {"sha256", "abc"}}, "Некорректный ожидаемый SHA-256 CurseForge"},
        {{{"projectID", 200}, {"fileID", 2002}, {"sha256", std::string(64, 'g')}},
         "Некорректный ожидаемый SHA-256 CurseForge"},
    };
    // Each case gets its own archive name, p0, p1 and so on.
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reference.dump());
        EXPECT_EQ(refused(pack("p" + std::to_string(index++), Json::array({c.reference}))), c.message);
    }
    // No pause and no web request: these refusals are not retried and never reach the download.
    EXPECT_TRUE(sleeps.empty());
    EXPECT_EQ(curseforge.web().request_count(), 0u);
}

// The CDN serves each case's bytes under the published name, and the reference carries the digest.
// Every case must then fail with its own reason.
TEST_F(ImportRefusal, DownloadsThatAreNotWhatTheyClaimFail) {
    const std::string stray = zip_archive({{"readme.txt", "no pack"}});
    const struct {
        const char* name;
        std::string bytes;
        std::string sha256;  // empty: the bytes' own
        std::string message;
        std::string url_name = {};  // how the CDN address spells the name, when not plainly
    } cases[] = {
        {"beta.jar", "", "", "Повреждённый JAR: beta.jar"},
        {"beta.jar", "plain text", "", "Повреждённый JAR: beta.jar"},
        {"beta.jar", jar_bytes("beta"), std::string(64, 'A'), "CurseForge SHA-256 mismatch"},
        {"stray.zip", stray, "", "Неизвестный тип ZIP CurseForge: stray.zip"},
        {"notes.txt", "text", "", "CurseForge вернул неподдерживаемый файл для fileID 2002"},
        {"../../evil.jar", jar_bytes("evil"), "", "Небезопасное имя загружаемого файла", "..%2F..%2Fevil.jar"},
    };
    // Cases run one after another against the same file 2002, each republishing it first.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // url_name lets the ../ case reach the CDN percent-encoded, so the name decoded from the
        // final address holds folder separators.
        curseforge.publish(200, 2002, c.name, c.bytes, c.url_name);
        // With the bytes' own digest the SHA-256 check passes, so the refusal must come from
        // content, type or name. Only the 'A' case gives a digest the bytes do not have.
        const std::string digest = c.sha256.empty() ? core::sha256_hex(c.bytes) : c.sha256;
        EXPECT_EQ(refused(pack("p", Json::array({reference(200, 2002, digest)}))), FAILED_2002 + c.message);
    }
    // Neither place the traversal name could reach may hold evil.jar afterwards.
    EXPECT_FALSE(fs::exists(dir / "evil.jar"));
    EXPECT_FALSE(fs::exists(dir / "worlds/evil.jar"));
}

// A redirect that leads to a host other than CurseForge's is refused, and that host is never
// contacted.
TEST_F(ImportRefusal, ARedirectOffCurseForgeIsRefused) {
    // The foreign host really exists on the bench and serves the file. So the refusal comes from a
    // rule, not from a failed connection.
    test::TlsHost& elsewhere = bench.add_host("files.korva.example");
    elsewhere.serve("/beta.jar", beta);
    curseforge.redirect(200, 2002, elsewhere.url("/beta.jar"));
    const std::string error = refused(pack("p", Json::array({reference(200, 2002, core::sha256_hex(beta))})));
    EXPECT_EQ(error, FAILED_2002 + std::string("Redirect to an untrusted origin is forbidden"));
    // No request reached that host: the Location is judged before it is followed.
    EXPECT_EQ(elsewhere.request_count(), 0u);
}

// download_file_name takes the final URL's last path segment, without query or fragment, and
// percent-decodes it. It keeps a % with no hex after it. It refuses an empty segment, dot names,
// encoded slashes, backslashes or colons, NUL, a trailing dot, CON and bytes that are not valid
// UTF-8.
TEST(DownloadName, ComesFromTheFinalAddressAndIsASafeFileName) {
    const struct {
        const char* url;
        const char* name;  // nullptr: refused
    } cases[] = {
        {"https://edge.forgecdn.net/files/1/2/alpha-1.0.jar", "alpha-1.0.jar"},
        {"https://edge.forgecdn.net/files/1/2/Vivid%20Pack%2B.zip?x=1#f", "Vivid Pack+.zip"},
        {"https://edge.forgecdn.net/files/1/2/%D0%BC%D0%BE%D0%B4.jar", "мод.jar"},
        {"https://edge.forgecdn.net/files/1/2/100%.jar", "100%.jar"},
        {"https://edge.forgecdn.net/files/1/2/", nullptr},
        {"https://edge.forgecdn.net", nullptr},
        {"https://edge.forgecdn.net/files/%2e%2e", nullptr},
        {"https://edge.forgecdn.net/files/.", nullptr},
        {"https://edge.forgecdn.net/files/a%2Fb.jar", nullptr},
        {"https://edge.forgecdn.net/files/a%5Cb.jar", nullptr},
        {"https://edge.forgecdn.net/files/c%3A.jar", nullptr},
        {"https://edge.forgecdn.net/files/evil.jar%00", nullptr},
        {"https://edge.forgecdn.net/files/x.jar.", nullptr},
        {"https://edge.forgecdn.net/files/CON.jar", nullptr},
        {"https://edge.forgecdn.net/files/%FF.jar", nullptr},
    };
    // Accepted names must decode exactly. Refused ones must raise a ValueError whose text is
    // exactly UNSAFE_DOWNLOAD_NAME.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        if (c.name)
            EXPECT_EQ(download_file_name(c.url), c.name);
        else
            EXPECT_EQ(test::value_error_of([&] { download_file_name(c.url); }), UNSAFE_DOWNLOAD_NAME);
    }
}

// config is a managed folder but scripts is not. So the whole pack is refused, the allowed
// config/a.toml included.
TEST_F(ImportRefusal, OverridesOutsideTheManagedFoldersChangeNothing) {
    curseforge.publish(200, 2002, "beta.jar", beta);
    const Json files = Json::array({reference(200, 2002, core::sha256_hex(beta))});
    EXPECT_EQ(refused(pack("p", files, {{"config/a.toml", "a"}, {"scripts/boot.js", "run()"}})),
              "Path is outside managed roots");
    // Also over an existing installation: the installed files and state stay as they were.
    importer().install(pack("good", files, {{"config/a.toml", "a"}}));
    // Recorded after a good install, to show that a refused second pack leaves both the installed
    // files and the manifest's exact bytes as they were.
    const auto installed = game_files();
    const std::string state_bytes = test::read_text(game / ".korva-launcher/korva-pack-manifest.json");
    // This pack has no files, so the saves/ override alone causes the refusal.
    EXPECT_EQ(error_of([&] {
                  importer().install(pack("bad", Json::array(), {{"saves/x/level.dat", "w"}}));
              }),
              "Path is outside managed roots");
    EXPECT_EQ(game_files(), installed);
    EXPECT_EQ(test::read_text(game / ".korva-launcher/korva-pack-manifest.json"), state_bytes);
}

// Member names that climb out, are absolute, use backslashes or a drive, name con, hold an empty
// segment or end in dot-space are refused. This happens both on inspection and on install.
TEST_F(ImportRefusal, HostileMemberNamesAreRefusedBeforeAnything) {
    // A valid manifest with no files, so the extra member is the only thing wrong with each
    // archive.
    const std::string manifest =
        R"({"minecraft":{"version":"1.21.1","modLoaders":[{"id":"fabric-0.19.3"}]},"files":[]})";
    const char* names[] = {
        "../evil.txt", "overrides/../../evil.txt", "/etc/evil.txt",           "overrides\\..\\..\\evil.txt",
        "C:/evil.txt", "overrides/config/con.txt", "overrides//config/a.txt", "overrides/config/a. "};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const fs::path archive = write_archive("hostile", zip_archive({{"manifest.json", manifest}, {name, "x"}}));
        // Both calls only have to fail; the exact message is not fixed for these names.
        EXPECT_NE(test::value_error_of([&] { inspect_pack(archive); }), "no error");
        EXPECT_NE(refused(archive), "no error");
    }
    // Nothing may appear where the traversal names point.
    EXPECT_FALSE(fs::exists(dir / "evil.txt"));
    EXPECT_FALSE(fs::exists(dir / "worlds/evil.txt"));
}

// Downloaded and override JARs together must have names distinct when letter case is ignored, and
// each must open as a JAR.
TEST_F(ImportRefusal, StagedJarsMustBeDistinctAndReal) {
    const std::string alpha = jar_bytes("alpha");
    curseforge.publish(100, 1001, "Alpha.jar", alpha);
    const Json files = Json::array({reference(100, 1001, core::sha256_hex(alpha))});
    // ALPHA.JAR and Alpha.jar differ only in case, so they clash. The message uses the download's
    // spelling.
    EXPECT_EQ(refused(pack("dup", files, {{"mods/ALPHA.JAR", jar_bytes("other")}})), "Дублирующийся JAR: Alpha.jar");
    EXPECT_EQ(refused(pack("broken", files, {{"mods/broken.jar", "not a zip"}})), "Повреждённый JAR: broken.jar");
    // An empty file is refused as a damaged JAR, just like plain text.
    EXPECT_EQ(refused(pack("empty", files, {{"mods/EMPTY.JAR", ""}})), "Повреждённый JAR: EMPTY.JAR");
    // A download and an override at one path: the override cannot replace a checked file.
    EXPECT_NE(refused(pack("clash", files, {{"mods/Alpha.jar", jar_bytes("clash")}})), "no error");
}

}  // namespace
}  // namespace korva::delivery
