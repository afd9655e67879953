// Catalogues the client must refuse, each with its message, and every refusal leaves the state
// and cache files exactly as the last accepted catalogue left them.

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "catalogue_fixture.h"
#include "core/errors.h"
#include "support/error_text.h"

namespace korva::services::test {
namespace {

using core::Json;

// Each case compares the whole message text, so changing one of these wordings in the client fails
// every case that expects it.
const std::string UNSUPPORTED = "Unsupported catalogue envelope";
const std::string UNTRUSTED = "Untrusted catalogue key";
const std::string BAD_SIGNATURE = "Catalogue signature is invalid";
const std::string BAD_PAYLOAD = "Invalid catalogue payload";
const std::string ROLLBACK = "Catalogue rollback is forbidden";
const std::string REUSED = "Catalogue sequence was reused with other content";
const std::string OUTSIDE_WINDOW = "Catalogue is outside its validity window";
const std::string STATE_UNREADABLE = "Catalogue state is unreadable";

// One refused answer: a label printed when a check fails, the raw body the service returns, the
// expected message, and the keys the client trusts. No keys means the fixture's own set, because
// remote() falls back to keys_ through value_or.
struct Refusal {
    std::string name;
    std::string body;
    std::string message;
    std::optional<TrustedCatalogueKeys> keys = std::nullopt;
};

class CatalogueRefusalTest : public CatalogueTest {
protected:
    // A second private key that the client never trusts, used for envelopes that are well formed
    // but must not verify.
    const std::string stranger_key_ = core::ed25519_generate_private_key();

    // A good envelope of sequence 6 with `change` applied after signing.
    template <class Change>
    std::string changed(Change change) const {
        // Signing happens before change runs, so anything change alters lies outside what the
        // signature covers. The envelope keeps its shape but no longer matches, unless change
        // breaks the shape first.
        Json envelope = sign(catalogue_of(6));
        change(envelope);
        return envelope.dump();
    }

    // A good envelope of sequence 6 whose Base64 signature text is changed.
    template <class Change>
    std::string with_signature_text(Change change) const {
        // Reads the Base64 signature as text, edits it and writes it back, so the catalogue and
        // key id stay as signed and only the signature's encoding differs.
        return changed([&](Json& envelope) {
            std::string text = envelope["signature"];
            change(text);
            envelope["signature"] = text;
        });
    }

    // An envelope signed properly over a catalogue the client must refuse for what it says.
    template <class Change>
    std::string signed_with(Change change) const {
        // Here the change comes before signing, so the signature verifies and any refusal must
        // come from checks on the content.
        Json catalogue = catalogue_of(6);
        change(catalogue);
        return sign(catalogue).dump();
    }

    // Edits worlds[0] before signing; catalogue_of puts exactly one world there.
    template <class Change>
    std::string signed_world(Change change) const {
        return signed_with([&](Json& catalogue) { change(catalogue["worlds"][0]); });
    }

    // Snapshots are taken before the body is served, so they cover the whole refused fetch. A file
    // that was absent compares as "<missing>", so a refusal that creates a state or cache file
    // also fails. The expected message is compared with what error_of yields for a ValueError from
    // list_worlds.
    void expect_refused(const Refusal& refusal) {
        const std::string state = snapshot(state_);
        const std::string cache = snapshot(cache_);
        serve_text(refusal.body);
        EXPECT_EQ(korva::test::error_of<ValueError>([&] { remote(refusal.keys).list_worlds(); }), refusal.message)
            << refusal.name;
        EXPECT_EQ(snapshot(state_), state) << refusal.name;
        EXPECT_EQ(snapshot(cache_), cache) << refusal.name;
    }
};

// Takes the text by value and returns the changed copy; size() - 3 is the symbol just before the
// "==" padding.
std::string flip_last_unused_bit(std::string text) {
    // 64 bytes end in one byte coded by two symbols and "=="; the second symbol's low four bits
    // carry nothing, so a lenient decoder reads the same signature with them set.
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // The symbol's alphabet index has its lowest bit flipped. For example, 'A' at index 0 becomes
    // 'B' at 1, and 'Q' at 16 becomes 'R' at 17, so the top two bits that carry data stay the
    // same.
    char& symbol = text[text.size() - 3];
    symbol = alphabet[alphabet.find(symbol) ^ 1];
    return text;
}

// Sequence 5 is accepted first. Every sequence-6 case therefore lies above the floor and fails
// only through its own flaw, and every case is checked against the same known files.
TEST_F(CatalogueRefusalTest, EnvelopeKeySignatureAndPayloadRefusalsChangeNothing) {
    accept(catalogue_of(5));
    // Read once for the window cases: notAfter a minute in the past and notBefore an hour ahead
    // leave room for the clock to move while the test runs.
    const std::int64_t now = unix_seconds_now();
    // Signed with the integer 1, then sent as 1.0. The two are equal as numbers, but they differ
    // in canonical form, so verification must fail.
    Json fraction_catalogue = catalogue_of(6);
    fraction_catalogue["worlds"][0]["rating"] = 1;
    Json fraction_envelope = sign(fraction_catalogue);
    fraction_envelope["catalogue"]["worlds"][0]["rating"] = 1.0;
    // The signature covers dump() in member order rather than canonical_json, so it does not
    // verify against the canonical form the client checks.
    Json loose_envelope = sign(catalogue_of(6));
    loose_envelope["signature"] =
        core::base64_encode(core::ed25519_sign(private_key_, catalogue_of(6).dump()));  // member order, not sorted
    // The same key in upper-case hex; the client is expected to refuse it with BAD_SIGNATURE
    // rather than accept it.
    std::string upper_key = keys_.at(KEY_ID);
    std::transform(upper_key.begin(), upper_key.end(), upper_key.begin(), ::toupper);
    // i runs from 0 through 500, which gives 501 entries with distinct ids w0 to w500.
    const Json many = [] {
        Json worlds = Json::array();
        for (int i = 0; i <= 500; ++i) worlds.push_back({{"id", "w" + std::to_string(i)}});
        return worlds;
    }();

    // The expected messages show which check meets each case first. A non-object catalogue is
    // reported as an untrusted key, a missing signature as a bad signature, and a sequence of 6.0
    // is refused as payload although it equals 6.
    const std::vector<Refusal> refusals = {
        {"not an object", "[1]", UNSUPPORTED},
        {"schema 2", changed([](Json& e) { e["schema"] = 2; }), UNSUPPORTED},
        {"schema as text", changed([](Json& e) { e["schema"] = "1"; }), UNSUPPORTED},
        {"catalogue not an object", changed([](Json& e) { e["catalogue"] = "worlds"; }), UNTRUSTED},
        {"unknown key id", signed_envelope(catalogue_of(6), stranger_key_, "stranger").dump(), UNTRUSTED},
        {"unknown key under a trusted id", signed_envelope(catalogue_of(6), stranger_key_).dump(), BAD_SIGNATURE},
        {"tampered field", changed([](Json& e) { e["catalogue"]["worlds"][0]["name"] = "Rivetholn"; }), BAD_SIGNATURE},
        {"tampered signature", with_signature_text([](std::string& s) { s[10] = s[10] == 'A' ? 'B' : 'A'; }),
         BAD_SIGNATURE},
        {"signature missing", changed([](Json& e) { e.erase("signature"); }), BAD_SIGNATURE},
        {"integer re-encoded as fraction", fraction_envelope.dump(), BAD_SIGNATURE},
        {"signed over a non-canonical form", loose_envelope.dump(), BAD_SIGNATURE},
        {"Base64 padding missing", with_signature_text([](std::string& s) { s.pop_back(); }), BAD_SIGNATURE},
        {"Base64 with a line feed", with_signature_text([](std::string& s) { s.insert(44, "\n"); }), BAD_SIGNATURE},
        {"Base64 non-canonical last symbol", with_signature_text([](std::string& s) { s = flip_last_unused_bit(s); }),
         BAD_SIGNATURE},
        {"key text in upper case", sign(catalogue_of(6)).dump(), BAD_SIGNATURE,
         TrustedCatalogueKeys{{KEY_ID, upper_key}}},
        {"key text too short", sign(catalogue_of(6)).dump(), BAD_SIGNATURE,
         TrustedCatalogueKeys{{KEY_ID, keys_.at(KEY_ID).substr(2)}}},
        {"sequence true", signed_with([](Json& c) { c["sequence"] = true; }), BAD_PAYLOAD},
        {"sequence 0", signed_with([](Json& c) { c["sequence"] = 0; }), BAD_PAYLOAD},
        {"sequence 1.5", signed_with([](Json& c) { c["sequence"] = 1.5; }), BAD_PAYLOAD},
        {"sequence 6.0", signed_with([](Json& c) { c["sequence"] = 6.0; }), BAD_PAYLOAD},
        {"worlds not a list", signed_with([](Json& c) { c["worlds"] = Json::object(); }), BAD_PAYLOAD},
        {"501 worlds", signed_with([&](Json& c) { c["worlds"] = many; }), BAD_PAYLOAD},
        {"world not an object", signed_with([](Json& c) { c["worlds"].push_back("rivetholm"); }), BAD_PAYLOAD},
        {"world without id", signed_world([](Json& w) { w.erase("id"); }), BAD_PAYLOAD},
        {"id with a path", signed_world([](Json& w) { w["id"] = "../rivetholm"; }), BAD_PAYLOAD},
        {"id in capitals", signed_world([](Json& w) { w["id"] = "Rivetholm"; }), BAD_PAYLOAD},
        {"id too long", signed_world([](Json& w) { w["id"] = std::string(65, 'a'); }), BAD_PAYLOAD},
        {"two worlds with one id", signed_with([](Json& c) {
             // The added world reuses "rivetholm", the id catalogue_of already gives its one
             // world.
             c["worlds"].push_back({{"id", "rivetholm"}});
         }),
         BAD_PAYLOAD},
        {"text too long", signed_world([](Json& w) { w["name"] = std::string(4001, 'x'); }), BAD_PAYLOAD},
        {"plain HTTP link", signed_world([](Json& w) { w["imageUrl"] = "http://cdn.korva.test/r.png"; }), BAD_PAYLOAD},
        {"link on another port", signed_world([](Json& w) { w["imageUrl"] = "https://cdn.korva.test:8443/r.png"; }),
         BAD_PAYLOAD},
        {"link with credentials", signed_world([](Json& w) { w["site"] = "https://me@korva.test/"; }), BAD_PAYLOAD},
        {"link with a space", signed_world([](Json& w) { w["imageUrl"] = "https://cdn.korva.test/a b.png"; }),
         BAD_PAYLOAD},
        {"link member not text", signed_world([](Json& w) { w["videoUrl"] = 5; }), BAD_PAYLOAD},
        {"nested link of another scheme", signed_world([](Json& w) {
             // The link checks reach nested objects: posterURL sits under media and carries an ftp
             // scheme.
             w["media"] = {{"posterURL", "ftp://cdn.korva.test/p.png"}};
         }),
         BAD_PAYLOAD},
        {"link in a list", signed_world([](Json& w) { w["gallery"] = {"http://cdn.korva.test/1.png"}; }), BAD_PAYLOAD},
        {"window bound not an integer", signed_with([](Json& c) { c["notAfter"] = "soon"; }), BAD_PAYLOAD},
        {"expired", signed_with([&](Json& c) { c["notAfter"] = now - 60; }), OUTSIDE_WINDOW},
        {"not yet valid", signed_with([&](Json& c) { c["notBefore"] = now + 3600; }), OUTSIDE_WINDOW},
        {"older sequence", sign(catalogue_of(4)).dump(), ROLLBACK},
        {"equal sequence, other content", sign(catalogue_of(5, "Rivetholm II")).dump(), REUSED},
    };
    // None of the cases may touch the files, so each one runs against what sequence 5 left.
    for (const Refusal& refusal : refusals) expect_refused(refusal);
}

// Both files hold a sequence, and the refusals below follow whichever is higher.
TEST_F(CatalogueRefusalTest, RollbackFloorIsTheHigherOfStateAndCache) {
    // Writes both the state and the cache at sequence 5.
    accept(catalogue_of(5));

    // The state file lost in a crash: the cached envelope still holds the floor.
    std::filesystem::remove(state_);
    // With only the cache left at 5, both 4 and another content at 5 are still refused.
    expect_refused({"cache only", sign(catalogue_of(4)).dump(), ROLLBACK});
    expect_refused({"cache only, reused", sign(catalogue_of(5, "Rivetholm II")).dump(), REUSED});

    // A state file above the cache wins.
    korva::test::write_text(state_, R"({"sequence": 9})");
    // The state says 9 and the cache holds 5. Sequence 6 clears the cache but not 9, so it is a
    // rollback.
    expect_refused({"state above cache", sign(catalogue_of(6)).dump(), ROLLBACK});

    // A state file that cannot be read does not count as a fresh start.
    for (const std::string damaged : {"{", "[]", R"({"sequence": "9"})", R"({"sequence": 9.0})", R"({"other": 1})"}) {
        // The damaged forms are: not JSON, not an object, sequence as text, sequence as a
        // fraction, and no sequence at all. expect_refused snapshots the damaged file, so the
        // client must also leave it as written.
        korva::test::write_text(state_, damaged);
        // Sequence 10 is above both 9 and 5, so only the unreadable state can cause the refusal.
        // The damaged text itself serves as the label.
        expect_refused({damaged, sign(catalogue_of(10)).dump(), STATE_UNREADABLE});
    }
}

}  // namespace
}  // namespace korva::services::test
