// The announced release: its address, its form, and the signed envelope it must agree with.

#include "selfupdate/release.h"

#include <functional>

#include "app/config.h"
#include "core/errors.h"
#include "release_fixture.h"
#include "selfupdate/packaged.h"
#include "support/error_text.h"

namespace korva::selfupdate {
namespace {

using core::Json;
using test::value_error_of;

// Texts of the two errors that several cases expect, compared exactly with what the checks throw.
const std::string UNTRUSTED_URL = "Недоверенный адрес обновления";
const std::string FIELDS_DIFFER = "Поля обновления не соответствуют подписанному manifest";

// Accepted: https to api.korva.example or korva.example, with at most the default port 443 and a
// query. Refused: plain http, any other host including one that merely begins with an accepted
// name, user info, any other port, any fragment even an empty one, a missing scheme and the empty
// string.
TEST(ReleaseUrl, OnlyPlainHttpsOnTheTwoUpdateHosts) {
    for (const char* good : {"https://api.korva.example/r/KORVA-Launcher-1.2.0.exe", "https://korva.example/x?y=1",
                             "https://api.korva.example:443/r"})
        EXPECT_NO_THROW(validate_url(good)) << good;
    for (const char* bad :
         {"http://api.korva.example/r", "https://cdn.korva.example/r", "https://user@korva.example/r",
          "https://user:pw@korva.example/r", "https://korva.example:8443/r", "https://korva.example/r#",
          "https://korva.example/r#x", "https://korva.example.evil/r", "api.korva.example/r", ""})
        EXPECT_EQ(value_error_of([&] { validate_url(bad); }), UNTRUSTED_URL) << bad;
    // The built-in addresses must pass the same check they impose on announced ones.
    for (const std::string& url : {manifest_url(), fallback_manifest_url(), download_page()})
        EXPECT_NO_THROW(validate_url(url)) << url;
}

using ReleaseTest = SignedReleaseTest;

TEST_F(ReleaseTest, FormOfAnAnnouncedRelease) {
    // Without an envelope validate still passes: it judges the form of the fields, not the
    // signature.
    LauncherRelease release = release_from_payload(release_payload("1.2.0"), std::nullopt);
    EXPECT_NO_THROW(release.validate());
    struct Case {
        const char* name;
        std::function<void(LauncherRelease&)> change;
        std::string expected;
    };
    const Case cases[] = {
        {"short version", [](LauncherRelease& r) { r.version = "1.2"; }, "Некорректная версия обновления"},
        {"foreign host", [](LauncherRelease& r) { r.url = "https://example.com/a.exe"; }, UNTRUSTED_URL},
        {"upper-case digest", [](LauncherRelease& r) { r.sha256[0] = 'A'; }, "Некорректная контрольная сумма"},
        {"short digest", [](LauncherRelease& r) { r.sha256.pop_back(); }, "Некорректная контрольная сумма"},
    };
    for (const Case& c : cases) {
        // Each case changes a fresh copy, so one change never carries into the next case.
        LauncherRelease changed = release;
        c.change(changed);
        EXPECT_EQ(value_error_of([&] { changed.validate(); }), c.expected) << c.name;
    }
}

TEST_F(ReleaseTest, ReadsPayloadFields) {
    Json payload = release_payload("1.2.0");
    const std::string digest = payload["sha256"];
    std::string upper = digest;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The payload's digest is upper-cased before reading, and the release must hold the original
    // lower-case text, so release_from_payload normalises its case.
    payload["sha256"] = upper;
    const LauncherRelease release = release_from_payload(payload, signed_release(payload));
    EXPECT_EQ(release.sha256, digest);
    // 14 is the length of the default content "launcher bytes".
    EXPECT_EQ(release.size, 14);
    EXPECT_EQ(release.notes, payload["notes"]);
    ASSERT_TRUE(release.envelope);

    // Missing notes and size default to empty and zero; a field of the wrong type, including null
    // notes and a fractional size, or a payload that is not an object, is refused with one
    // message.
    const LauncherRelease bare = release_from_payload(Json{{"version", "1.2.0"}}, std::nullopt);
    EXPECT_EQ(bare.notes, "");
    EXPECT_EQ(bare.size, 0);
    for (const char* bad : {R"({"version": 1})", R"({"size": "14"})", R"({"size": 1.5})", R"({"notes": null})", "[]"})
        EXPECT_EQ(value_error_of([&] { release_from_payload(Json::parse(bad), std::nullopt); }),
                  "Некорректный манифест обновления")
            << bad;
}

TEST_F(ReleaseTest, AuthenticatedOnlyWhenEnvelopeSaysExactlyThisForThisSystem) {
    struct Case {
        const char* name;
        std::function<void(Json& payload)> sign;         // changes what is signed
        std::function<void(LauncherRelease&)> announce;  // changes what is announced
        std::string expected;
    };
    // A do-nothing change for the side a case leaves alone.
    auto none = [](auto&) {};
    // A signed 0.0.9 is refused as a downgrade from the running launcher; the platform and arch
    // cases flip the value to another one whatever this system reports.
    const Case cases[] = {
        {"good", none, none, "no error"},
        {"unsigned", none, [](LauncherRelease& r) { r.envelope.reset(); },
         "Обновление не подписано поддерживаемым ключом"},
        {"withdrawn", [](Json& p) { p["available"] = false; }, none, "Release не разрешён к установке"},
        {"announced at another address", none, [](LauncherRelease& r) { r.url = "https://korva.example/x.exe"; },
         FIELDS_DIFFER},
        {"announced with another digest", none, [](LauncherRelease& r) { r.sha256 = std::string(64, 'a'); },
         FIELDS_DIFFER},
        {"announced with another size", none, [](LauncherRelease& r) { r.size += 1; }, FIELDS_DIFFER},
        {"announced as another version", none, [](LauncherRelease& r) { r.version = "1.2.1"; }, FIELDS_DIFFER},
        {"signed size zero", [](Json& p) { p["size"] = 0; }, none, FIELDS_DIFFER},
        {"signed size over the limit", [](Json& p) { p["size"] = MAX_LAUNCHER_BYTES + 1; }, none, FIELDS_DIFFER},
        {"signed size as a fraction", [](Json& p) { p["size"] = 14.0; }, none, FIELDS_DIFFER},
        {"older than the running launcher", [](Json& p) { p["version"] = "0.0.9"; }, none,
         "Откат на предыдущую версию запрещён"},
        {"another system", [](Json& p) { p["platform"] = p["platform"] == "macos" ? "windows" : "macos"; }, none,
         "Обновление не подходит этой системе"},
        {"another processor", [](Json& p) { p["arch"] = p["arch"] == "arm64" ? "x64" : "arm64"; }, none,
         "Обновление не подходит этой системе"},
        {"expired", [](Json& p) { p["expires_at"] = "2020-01-01T00:00:00Z"; }, none,
         "Манифест ещё не действует или устарел"},
    };
    for (const Case& c : cases) {
        // The payload is what gets signed and the announced fields are copied from it, so each
        // case alters only the signed side or only the announced release.
        Json payload = release_payload("1.2.0");
        c.sign(payload);
        Json announced = payload;
        // A size signed as 14.0 is announced as 14, so the mismatch in that case comes from the
        // signed value's type, not its amount.
        if (announced["size"].is_number_float()) announced["size"] = 14;  // announced whole, signed as a fraction
        LauncherRelease release = release_from_payload(announced, signed_release(payload));
        c.announce(release);
        // The good case expects "no error", the text answered when authenticated() throws nothing.
        EXPECT_EQ(value_error_of([&] { release.authenticated(); }), c.expected) << c.name;
    }
}

TEST_F(ReleaseTest, DevelopmentFileDecidesWhetherThisBuildHandsOver) {
    // On this system the download is named with the .AppImage suffix.
    EXPECT_EQ(download_file_name("1.2.0"), "KORVA-Launcher-1.2.0.AppImage");
    // Before the packaged flag is passed to trust_release_signer this build counts as unpackaged
    // and may not hand over; afterwards it may, and its updates directory lies under the app data
    // directory.
    EXPECT_FALSE(runs_packaged());
    EXPECT_FALSE(can_hand_over());
    test::trust_release_signer(/*packaged=*/true);
    EXPECT_TRUE(runs_packaged());
    EXPECT_TRUE(can_hand_over());
    EXPECT_EQ(updates_dir(), app::app_data_dir() / "updates");
    EXPECT_TRUE(running_executable().is_absolute());
}

}  // namespace
}  // namespace korva::selfupdate
