// The release watermark: it only moves up, to envelopes that verify, and a watermark that no
// longer verifies blocks updates only while it claims a release above the running one.

#include "selfupdate/watermark.h"

#include "core/json.h"
#include "release_fixture.h"
#include "support/error_text.h"
#include "support/temp_dir.h"

namespace korva::selfupdate {
namespace {

using core::Json;
using test::value_error_of;

// Checks remember_release against a temporary root. remember() returns the error text of a single
// call, or "no error", and held() reads back the watermark file. Each case checks both the message
// and the file: a refusal must leave the held envelope as it was, and an acceptance replaces it.
// CONFLICT is the refusal shared by older releases and by releases that differ at the held
// version.
const std::string CONFLICT = "Откат или подмена ранее проверенного release запрещены";

class WatermarkTest : public SignedReleaseTest {
protected:
    test::TempDir root_;

    Json held() const { return Json::parse(test::read_text(root_ / WATERMARK_FILE)); }
    std::string remember(const Json& envelope) const {
        return value_error_of([&] { remember_release(root_.path(), envelope); });
    }
};

TEST_F(WatermarkTest, MovesOnlyUpAndRefusesOtherContentAtItsVersion) {
    const Json accepted = signed_release(release_payload("1.2.0"));
    ASSERT_EQ(remember(accepted), "no error");
    EXPECT_EQ(held(), accepted);

    // Same version and same digest but different notes. This is accepted without error, yet the
    // held file stays byte-equal to the first envelope.
    Json same_digest = release_payload("1.2.0");
    same_digest["notes"] = "другие заметки";
    struct Case {
        const char* name;
        Json envelope;
        std::string expected;
    };
    const Case refused_or_kept[] = {
        {"older", signed_release(release_payload("1.1.9")), CONFLICT},
        {"same version, other content", signed_release(release_payload("1.2.0", "other bytes")), CONFLICT},
        {"same version and digest", signed_release(same_digest), "no error"},
        {"the running version", signed_release(release_payload("0.1.0")), "Откат установленной версии запрещён"},
        {"unsigned", release_payload("2.0.0"), "Обновление не подписано поддерживаемым ключом"},
    };
    for (const Case& c : refused_or_kept) {
        EXPECT_EQ(remember(c.envelope), c.expected) << c.name;
        EXPECT_EQ(held(), accepted) << c.name;
    }

    const Json newer = signed_release(release_payload("1.3.0"));
    EXPECT_EQ(remember(newer), "no error");
    EXPECT_EQ(held(), newer);
    // Once 1.3.0 is held, the envelope accepted earlier is now older and is refused.
    EXPECT_EQ(remember(accepted), CONFLICT);
}

TEST_F(WatermarkTest, ExpiredEnvelopesStillCountAsHistory) {
    Json payload = release_payload("1.2.0");
    // An expiry in the past does not stop the envelope from being stored, and it still blocks
    // older releases afterwards.
    payload["expires_at"] = "2020-01-01T00:00:00Z";
    ASSERT_EQ(remember(signed_release(payload)), "no error");
    EXPECT_EQ(remember(signed_release(release_payload("1.1.0"))), CONFLICT);
}

TEST_F(WatermarkTest, UnverifiableWatermarkGivesWayOnlyWhenNotAboveRunningVersion) {
    const Json offered = signed_release(release_payload("1.2.0"));
    // Signs with a key the updater does not trust, which stands for a key that is no longer
    // accepted.
    const test::ReleaseSigner dropped("rotated-away");
    struct Case {
        const char* name;
        std::string watermark;
        std::string expected;
    };
    const Case cases[] = {
        {"dropped key, older than the running launcher", dropped.sign(release_payload("0.0.9")).dump(), "no error"},
        {"dropped key, the running version", dropped.sign(release_payload("0.1.0")).dump(), "no error"},
        {"damaged, no readable version", R"({"schema": 2, "release": {"version": 7}})", "no error"},
        {"not JSON", "{\"schema\": 2, \"rel", "no error"},
        {"dropped key, above the running launcher", dropped.sign(release_payload("3.0.0")).dump(),
         "Нет доверенного ключа подписи обновления"},
        {"altered, above the running launcher",
         [] {
             Json e = signed_release(release_payload("3.0.0"));
             e["release"]["sha256"] = std::string(64, '0');
             return e.dump();
         }(),
         "Подпись обновления не прошла проверку"},
        {"larger than 128 KiB", std::string(131'073, ' '), "Повреждена история обновлений"},
    };
    for (const Case& c : cases) {
        test::write_text(root_ / WATERMARK_FILE, c.watermark);
        EXPECT_EQ(remember(offered), c.expected) << c.name;
        // On acceptance the offered envelope overwrites the file. On refusal the exact bytes
        // written for the case must remain.
        if (c.expected == "no error")
            EXPECT_EQ(held(), offered) << c.name;
        else
            EXPECT_EQ(test::read_text(root_ / WATERMARK_FILE), c.watermark) << c.name;
    }
}

}  // namespace
}  // namespace korva::selfupdate
