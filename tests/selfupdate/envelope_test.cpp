// The signed release envelope: what verifies, and the message of each way it does not.

#include "selfupdate/envelope.h"

#include <functional>

#include "core/encoding.h"
#include "release_fixture.h"
#include "support/error_text.h"
#include "support/temp_dir.h"

namespace korva::selfupdate {
namespace {

using core::Json;
using test::value_error_of;

// Expected error texts. Some of them are shared by several failure cases below.
const std::string UNSIGNED = "Обновление не подписано поддерживаемым ключом";
const std::string BAD_SIGNATURE = "Подпись обновления не прошла проверку";
const std::string UNTRUSTED_KEY = "Нет доверенного ключа подписи обновления";
const std::string OUTSIDE_WINDOW = "Манифест ещё не действует или устарел";
const std::string BAD_WINDOW = "Некорректный срок действия манифеста";

using EnvelopeTest = SignedReleaseTest;

TEST_F(EnvelopeTest, EachEnvelopeVerifiesOrFailsWithItsMessage) {
    const auto now = std::chrono::system_clock::now();
    const Json good = signed_release(release_payload("1.2.0"));
    // resigned edits the payload before signing, so a failure comes from the content checks.
    // altered edits the signed envelope, so the signature no longer matches.
    auto resigned = [](std::function<void(Json&)> change) {
        Json payload = release_payload("1.2.0");
        change(payload);
        return signed_release(payload);
    };
    auto altered = [&](std::function<void(Json&)> change) {
        Json envelope = good;
        change(envelope);
        return envelope;
    };
    // The good signature text, used to build the malformed variants.
    const std::string signature = good["signature"];
    struct Case {
        const char* name;
        Json envelope;
        std::string expected;  // empty: verifies
    };
    // Reordered members still verify. Changing a number between whole and fractional form breaks
    // the signature either way. A trusted id with a foreign key is a bad signature, not an unknown
    // key. Expiry needs a full time with an offset, and Z counts as one. An unparsable time
    // surfaces the parser's message. The signature text must be exact, with no line break and with
    // padding.
    const Case cases[] = {
        {"good", good, ""},
        {"keys received in another order",
         Json::parse(R"({"release":)" + good["release"].dump() + R"(,"signature":")" + signature +
                     R"(","key_id":"test-release","schema":2})"),
         ""},
        {"a space added to the notes", altered([](Json& e) { e["release"]["notes"] = "Исправления  ошибок"; }),
         BAD_SIGNATURE},
        {"a whole number written as a fraction",
         altered([](Json& e) { e["release"]["size"] = e["release"]["size"].get<double>(); }), BAD_SIGNATURE},
        {"a fraction written as a whole number", altered([&](Json& e) {
             // Signed with rollout as 100.0, then received as the integer 100.
             e = resigned([](Json& p) { p["rollout"] = 100.0; });
             e["release"]["rollout"] = 100;
         }),
         BAD_SIGNATURE},
        {"a member added", altered([](Json& e) { e["release"]["mirror"] = true; }), BAD_SIGNATURE},
        {"signed by an unknown key", test::ReleaseSigner("stranger").sign(release_payload("1.2.0")), UNTRUSTED_KEY},
        {"an unknown key using the trusted id", test::ReleaseSigner("test-release").sign(release_payload("1.2.0")),
         BAD_SIGNATURE},
        {"another channel", resigned([](Json& p) { p["channel"] = "beta"; }), "Другой канал обновления"},
        {"no channel", resigned([](Json& p) { p.erase("channel"); }), "Другой канал обновления"},
        {"expired a second ago",
         resigned([&](Json& p) { p["expires_at"] = core::utc_text(now - std::chrono::seconds(1)); }), OUTSIDE_WINDOW},
        {"published in an hour",
         resigned([&](Json& p) { p["published_at"] = core::utc_text(now + std::chrono::hours(1)); }), OUTSIDE_WINDOW},
        {"expiry with a Z", resigned([](Json& p) { p["expires_at"] = "2999-01-01T00:00:00Z"; }), ""},
        {"expiry as a date alone", resigned([](Json& p) { p["expires_at"] = "2999-01-01"; }), BAD_WINDOW},
        {"expiry without an offset", resigned([](Json& p) { p["expires_at"] = "2999-01-01T00:00:00"; }), BAD_WINDOW},
        {"no publication time", resigned([](Json& p) { p.erase("published_at"); }), BAD_WINDOW},
        {"expiry as a number", resigned([](Json& p) { p["expires_at"] = 4102444800; }), BAD_WINDOW},
        {"expiry that is no date", resigned([](Json& p) { p["expires_at"] = "soon"; }),
         "Invalid isoformat string: 'soon'"},
        {"signature with a line break",
         altered([&](Json& e) { e["signature"] = signature.substr(0, 40) + "\n" + signature.substr(40); }),
         BAD_SIGNATURE},
        {"signature without padding",
         altered([&](Json& e) { e["signature"] = signature.substr(0, signature.find('=')); }), BAD_SIGNATURE},
        {"signature missing", altered([](Json& e) { e.erase("signature"); }), BAD_SIGNATURE},
        {"signature as a number", altered([](Json& e) { e["signature"] = 7; }), BAD_SIGNATURE},
        {"schema 1", altered([](Json& e) { e["schema"] = 1; }), UNSIGNED},
        {"an unsigned manifest", release_payload("1.2.0"), UNSIGNED},
        {"not an object", Json::array({good}), UNSIGNED},
        {"key id not text", altered([](Json& e) { e["key_id"] = 1; }), "Некорректный идентификатор ключа"},
        {"release not an object", altered([](Json& e) { e["release"] = "1.2.0"; }), UNTRUSTED_KEY},
    };
    for (const Case& c : cases) {
        // value_error_of gives the thrown error's text, which the comparison expects as "no error"
        // when verification succeeds.
        const std::string result = value_error_of([&] { verify_envelope(c.envelope); });
        EXPECT_EQ(result, c.expected.empty() ? "no error" : c.expected) << c.name;
    }
}

// Every member of the signed release is changed in turn. Strings get an "x" appended, and other
// values become a string of their JSON plus "1", so a size of 1234 turns into "12341". Each change
// must fail the signature check.
TEST_F(EnvelopeTest, EveryPayloadValueIsCoveredBySignature) {
    const Json good = signed_release(release_payload("1.2.0"));
    for (const auto& [key, value] : good["release"].items()) {
        Json tampered = good;
        tampered["release"][key] = value.is_string() ? Json(value.get<std::string>() + "x") : Json(value.dump() + "1");
        EXPECT_EQ(value_error_of([&] { verify_signature(tampered); }), BAD_SIGNATURE) << key;
    }
}

// verify_signature returns the payload and ignores the validity window. Only verify_envelope
// rejects the 2020 expiry.
TEST_F(EnvelopeTest, ExpiryMattersOnlyWhereReleaseIsOffered) {
    Json payload = release_payload("1.2.0");
    payload["expires_at"] = "2020-01-01T00:00:00+03:00";
    const Json expired = signed_release(payload);
    EXPECT_EQ(verify_signature(expired), payload);
    EXPECT_EQ(value_error_of([&] { verify_envelope(expired); }), OUTSIDE_WINDOW);
}

// The key map passed to verify_signature replaces the trusted one. Only the lowercase hex is
// accepted. Upper case, a dropped first byte, an extra byte and an empty key are all rejected.
TEST_F(EnvelopeTest, KeysOnlyInTheirOneHexForm) {
    const Json good = signed_release(release_payload("1.2.0"));
    const std::string hex = test::ReleaseSigner::trusted().public_key_hex();
    std::string upper = hex;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_NO_THROW(verify_signature(good, {{"test-release", hex}}));
    for (const std::string& key : {upper, hex.substr(2), hex + "00", std::string()})
        EXPECT_NE(value_error_of([&] { verify_signature(good, {{"test-release", key}}); }), "no error") << key;
}

// The channel and packaged keys come from the metadata, and the development key is added beside
// them. A development key with the packaged id "a" is refused. So is metadata without a channel,
// with keys as an array, or with a key that is not text.
TEST(TrustStore, PackagedKeysPlusAtMostTheOneDevelopmentKey) {
    const Json metadata =
        Json::parse(R"({"version": "0.1.0", "channel": "stable", "trusted_update_keys": {"a": "aa"}})");
    const app::DevelopmentCatalogueKey development{"dev", std::string(64, 'b')};
    const TrustStore store = read_trust_store(metadata, development);
    EXPECT_EQ(store.channel, "stable");
    EXPECT_EQ(store.keys, (ReleaseKeys{{"a", "aa"}, {"dev", std::string(64, 'b')}}));
    EXPECT_NE(value_error_of([&] { read_trust_store(metadata, app::DevelopmentCatalogueKey{"a", "cc"}); }), "no error");
    for (const char* bad : {R"({"trusted_update_keys": {}})", R"({"channel": "stable", "trusted_update_keys": []})",
                            R"({"channel": "stable", "trusted_update_keys": {"a": 1}})"})
        EXPECT_NE(value_error_of([&] { read_trust_store(Json::parse(bad), std::nullopt); }), "no error") << bad;

    // A development key file is refused when releaseKey lacks publicKey, has empty fields, or is
    // not an object.
    test::TempDir dir;
    for (const char* bad : {R"({"releaseKey": {"keyId": "dev"}})", R"({"releaseKey": {"keyId": "", "publicKey": ""}})",
                            R"({"releaseKey": "dev"})"}) {
        test::write_text(dir / "devnet.json", bad);
        EXPECT_NE(value_error_of([&] { app::read_development_release_key(dir / "devnet.json"); }), "no error") << bad;
    }
}

// An optional lowercase v and leading zeros are accepted. Three groups compare below the same
// four-group version, and groups compare as numbers, so 10 > 5. Upper-case V, spaces, empty
// groups, a trailing dot, letters and the overlong group are refused.
TEST(VersionTuple, ReadsThreeOrFourGroups) {
    EXPECT_EQ(version_tuple("v01.004.002"), (VersionTuple{1, 4, 2}));
    EXPECT_EQ(version_tuple("1.4.2.7"), (VersionTuple{1, 4, 2, 7}));
    EXPECT_LT(version_tuple("1.4.2"), version_tuple("1.4.2.0"));
    EXPECT_LT(version_tuple("1.4.10"), version_tuple("1.5.0"));
    for (const char* bad : {"1.4", "1.4.2.1.0", "", "v", "1..2", "1.2.3.", "1.2.x", "V1.2.3", "1.2.1234567", " 1.2.3"})
        EXPECT_EQ(value_error_of([&] { version_tuple(bad); }), "Некорректная версия обновления") << bad;
}

}  // namespace
}  // namespace korva::selfupdate
