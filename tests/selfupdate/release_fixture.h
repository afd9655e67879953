#pragma once
// Signed releases for the self-update tests: payloads built for this system and the "stable"
// channel of the packaged metadata, signed by the key the test process trusts.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "app/platform.h"
#include "core/hasher.h"
#include "core/json.h"
#include "core/timestamp.h"
#include "support/release_signer.h"

namespace korva::selfupdate {

// A payload of `version` whose release file is `content`, valid from an hour ago for an hour.
inline core::Json release_payload(const std::string& version, const std::string& content = "launcher bytes",
                                  const std::string& host = "api.korva.example") {
    const auto now = std::chrono::system_clock::now();
    return core::Json{{"version", version},
                      {"url", "https://" + host + "/releases/KORVA-Launcher-" + version + ".exe"},
                      {"sha256", core::sha256_hex(content)},
                      {"size", content.size()},
                      {"platform", app::platform_id()},
                      {"arch", app::architecture_id()},
                      {"channel", "stable"},
                      {"notes", "Исправления ошибок\n— быстрее запуск"},
                      {"published_at", core::utc_text(now - std::chrono::hours(1))},
                      {"expires_at", core::utc_text(now + std::chrono::hours(1))}};
}

inline core::Json signed_release(const core::Json& payload) {
    return test::ReleaseSigner::trusted().sign(payload);
}

class SignedReleaseTest : public ::testing::Test {
protected:
    void SetUp() override { test::trust_release_signer(); }
};

}  // namespace korva::selfupdate
