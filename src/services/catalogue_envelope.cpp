/*
 * Verifies a signed catalogue envelope in a fixed order: the schema, the trusted key, the Ed25519
 * signature over the canonical catalogue, and only then the sequence, the worlds and the validity
 * window. Until the signature holds, nothing of the catalogue is read beyond its being an object,
 * so unsigned content never reaches the world checks. Every numeric field goes through
 * catalogue_integer, so truth values, fractions and unsigned values past the signed 64-bit range
 * are all refused the same way.
 */
#include "services/catalogue_envelope.h"

#include <chrono>
#include <limits>
#include <set>

#include "core/canonical_json.h"
#include "core/ed25519.h"
#include "core/encoding.h"
#include "core/errors.h"
#include "services/catalogue_entries.h"

namespace korva::services {
namespace {

constexpr const char* INVALID_PAYLOAD = "Invalid catalogue payload";

// The returned reference points into `keys` and is used at once by check_signature.
const std::string& trusted_key(const core::Json& envelope, const TrustedCatalogueKeys& keys) {
    const core::Json* catalogue = core::member(envelope, "catalogue");
    const core::Json* key_id = core::member(envelope, "keyId");
    if (!catalogue || !catalogue->is_object() || !key_id || !key_id->is_string())
        throw ValueError("Untrusted catalogue key");
    const auto key = keys.find(key_id->get<std::string>());
    if (key == keys.end()) throw ValueError("Untrusted catalogue key");
    return key->second;
}

void check_signature(const core::Json& envelope, const std::string& key_text) {
    try {
        const core::Json* signature = core::member(envelope, "signature");
        if (!signature || !signature->is_string()) throw ValueError("Signature is missing");
        const std::string public_key = core::hex_decode(key_text);
        // The signed message is the canonical form rebuilt here, not the bytes received, so
        // members may arrive reordered or respaced.
        const std::string message = core::canonical_json(envelope.at("catalogue"));
        // A false result falls through to the same throw as a caught decoding error.
        if (core::ed25519_verify(public_key, message, core::base64_decode(signature->get<std::string>()))) return;
    } catch (const ValueError&) {
        // A malformed key, signature or catalogue is as good as a wrong signature.
    }
    throw ValueError("Catalogue signature is invalid");
}

std::optional<std::int64_t> window_bound(const core::Json& catalogue, const char* name) {
    const core::Json* bound = core::member(catalogue, name);
    if (!bound) return std::nullopt;
    const std::optional<std::int64_t> seconds = catalogue_integer(bound);
    if (!seconds) throw ValueError(INVALID_PAYLOAD);
    return seconds;
}

void check_worlds(const core::Json& catalogue) {
    const core::Json* worlds = core::member(catalogue, "worlds");
    if (!worlds || !worlds->is_array() || worlds->size() > MAX_CATALOGUE_WORLDS) throw ValueError(INVALID_PAYLOAD);
    std::set<std::string> ids;
    for (const core::Json& world : *worlds) {
        validate_catalogue_world(world);
        // at("id") cannot fail here, since validate_catalogue_world already required a string id;
        // two entries with id "main" fail at this insert.
        if (!ids.insert(world.at("id").get<std::string>()).second) throw ValueError(INVALID_PAYLOAD);
    }
}

}  // namespace

std::optional<std::int64_t> catalogue_integer(const core::Json* value) {
    if (!value) return std::nullopt;
    // JSON integers read as unsigned are skipped by this first test. The second test takes them
    // only up to the largest signed 64-bit value, so 2^63 yields nothing instead of wrapping
    // negative.
    if (value->is_number_integer() && !value->is_number_unsigned()) return value->get<std::int64_t>();
    if (value->is_number_unsigned() &&
        value->get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return static_cast<std::int64_t>(value->get<std::uint64_t>());
    return std::nullopt;
}

std::int64_t unix_seconds_now() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::int64_t verify_catalogue_envelope(const core::Json& envelope, const TrustedCatalogueKeys& keys,
                                       std::optional<std::int64_t> now) {
    const core::Json* schema = core::member(envelope, "schema");
    // A missing schema also fails here, since an empty optional never equals 1.
    if (!envelope.is_object() || catalogue_integer(schema) != 1) throw ValueError("Unsupported catalogue envelope");
    check_signature(envelope, trusted_key(envelope, keys));

    const core::Json& catalogue = envelope.at("catalogue");
    const std::optional<std::int64_t> sequence = catalogue_integer(core::member(catalogue, "sequence"));
    if (!sequence || *sequence < 1) throw ValueError(INVALID_PAYLOAD);
    check_worlds(catalogue);
    const std::optional<std::int64_t> not_before = window_bound(catalogue, "notBefore");
    const std::optional<std::int64_t> not_after = window_bound(catalogue, "notAfter");
    // Both bounds are inclusive: with notAfter 100, now 100 passes and now 101 fails. Without
    // `now` the window is not tested, but its bounds must still be integers.
    if (now && ((not_before && *now < *not_before) || (not_after && *now > *not_after)))
        throw ValueError("Catalogue is outside its validity window");
    return *sequence;
}

}  // namespace korva::services
