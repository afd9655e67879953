#include "fuzz/targets.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <string>

#include "app/deployment.h"
#include "core/canonical_json.h"
#include "core/ed25519.h"
#include "core/encoding.h"
#include "core/errors.h"
#include "core/json.h"
#include "delivery/manifest.h"
#include "launch/nbt_io.h"
#include "launch/status_reply.h"
#include "selfupdate/envelope.h"
#include "selfupdate/release.h"
#include "selfupdate/self_updater.h"
#include "services/catalogue_envelope.h"

namespace korva::fuzz {

namespace {

using core::Json;

// The private key (its seed) the targets sign with, so that the fuzzer reaches the checks behind
// the signature; the targets trust its public key under FUZZ_KEY_ID.
const std::string FUZZ_PRIVATE_KEY(core::ED25519_KEY_BYTES, '\x4b');
constexpr std::string_view FUZZ_KEY_ID = "fuzz";

// A fixed moment inside any sensible validity window, so that a run does not depend on the clock.
constexpr std::int64_t FUZZ_NOW_SECONDS = 1'790'000'000;

std::map<std::string, std::string> fuzz_keys() {
    return {{std::string(FUZZ_KEY_ID), core::hex_encode(core::ed25519_public_key(FUZZ_PRIVATE_KEY))}};
}

// Runs `body`, swallowing the refusals the launcher reports to the player as they are.
template <class Body>
void refusals_allowed(Body&& body) {
    try {
        body();
    } catch (const ValueError&) {
    }
}

// Adds a valid "signature" over the canonical form of the member `signed_member` when the envelope
// carries none, so that a signature is checked as sent only when the input sends one.
void sign_when_unsigned(Json& envelope, std::string_view signed_member) {
    if (!envelope.is_object() || envelope.contains("signature")) return;
    const Json* payload = core::member(envelope, signed_member);
    if (!payload) return;
    envelope["signature"] = core::base64_encode(core::ed25519_sign(FUZZ_PRIVATE_KEY, core::canonical_json(*payload)));
}

// The bytes as a stream that hands them over in pieces of 1 to 13 bytes, the pattern chosen by
// the first byte.
class PiecewiseSource final : public core::ByteSource {
public:
    explicit PiecewiseSource(std::string_view bytes) : seed_(bytes.empty() ? 0 : std::uint8_t(bytes[0])), rest_(bytes) {
        if (!rest_.empty()) rest_.remove_prefix(1);
    }

    std::size_t read_some(char* buffer, std::size_t size) override {
        const std::size_t piece = 1 + (seed_ + 7 * pieces_++) % 13;
        const std::size_t count = std::min({piece, size, rest_.size()});
        std::copy_n(rest_.data(), count, buffer);
        rest_.remove_prefix(count);
        return count;
    }

private:
    std::uint8_t seed_;
    std::size_t pieces_ = 0;
    std::string_view rest_;
};

}  // namespace

void fuzz_manifest(std::string_view bytes) {
    static const std::string url =
        "https://" + std::string(app::deployment::PRIMARY_SERVICE_HOST) + "/api/launcher/modpacks/world";
    refusals_allowed([&] { delivery::parse_manifest(delivery::manifest_document(bytes), url); });
}

void fuzz_release(std::string_view bytes) {
    refusals_allowed([&] {
        Json answer = core::parse_json(bytes);
        sign_when_unsigned(answer, "release");
        const auto now = std::chrono::system_clock::time_point(std::chrono::seconds(FUZZ_NOW_SECONDS));
        selfupdate::announced_release(
            answer, [&now](const Json& envelope) { return selfupdate::verify_envelope(envelope, fuzz_keys(), now); });
    });
}

void fuzz_catalogue(std::string_view bytes) {
    refusals_allowed([&] {
        Json envelope = core::parse_json(bytes);
        sign_when_unsigned(envelope, "catalogue");
        services::verify_catalogue_envelope(envelope, fuzz_keys(), FUZZ_NOW_SECONDS);
    });
}

void fuzz_nbt(std::string_view bytes) {
    refusals_allowed([&] {
        const launch::nbt::Compound root = launch::nbt::read_file(bytes);
        launch::nbt::write_file(root);
    });
}

void fuzz_ping(std::string_view bytes) {
    refusals_allowed([&] {
        PiecewiseSource reply(bytes);
        launch::parse_status_text(launch::read_status_text(reply));
    });
}

std::span<const Target> all_targets() {
    static constexpr std::array<Target, 5> targets{{
        {"manifest", fuzz_manifest},
        {"release", fuzz_release},
        {"catalogue", fuzz_catalogue},
        {"nbt", fuzz_nbt},
        {"ping", fuzz_ping},
    }};
    return targets;
}

}  // namespace korva::fuzz
