/*
 * Checks a signed self-update envelope and parses release version numbers. Trusted keys and the
 * expected channel come from the packaged release metadata plus an optional development key, read
 * once into a static trust store. verify_signature checks the envelope's schema, its key id and
 * the Ed25519 signature over the canonical JSON of the release payload, then the payload's
 * channel. verify_envelope adds the validity window on top. Every refusal is a ValueError with one
 * of the fixed messages.
 */
#include "selfupdate/envelope.h"

#include "app/resources.h"
#include "core/canonical_json.h"
#include "core/ed25519.h"
#include "core/encoding.h"
#include "core/errors.h"
#include "selfupdate/iso_time.h"

namespace korva::selfupdate {

namespace {

constexpr const char* UNSIGNED = "Обновление не подписано поддерживаемым ключом";
constexpr const char* BAD_KEY_ID = "Некорректный идентификатор ключа";
constexpr const char* UNTRUSTED_KEY = "Нет доверенного ключа подписи обновления";
constexpr const char* BAD_SIGNATURE = "Подпись обновления не прошла проверку";
constexpr const char* OTHER_CHANNEL = "Другой канал обновления";
constexpr const char* OUTSIDE_WINDOW = "Манифест ещё не действует или устарел";
constexpr const char* BAD_WINDOW = "Некорректный срок действия манифеста";

// Any failure to decode the key or signature, or inside verification itself, reads as false. A key
// whose decoded length is not the Ed25519 size is refused before verifying. The signature is
// checked over canonical_json(payload), not over the bytes as received.
bool signature_verifies(const core::Json& envelope, const std::string& public_key_hex, const core::Json& payload) {
    try {
        const core::Json* signature = core::member(envelope, "signature");
        if (!signature || !signature->is_string()) return false;
        const std::string key = core::hex_decode(public_key_hex);
        if (key.size() != core::ED25519_KEY_BYTES) return false;
        return core::ed25519_verify(key, core::canonical_json(payload),
                                    core::base64_decode(signature->get<std::string>()));
    } catch (const std::exception&) {
        return false;
    }
}

// The moment of a validity field; BAD_WINDOW when it is missing, not text or has no offset.
IsoMoment validity_time(const core::Json& payload, std::string_view name) {
    const core::Json* value = core::member(payload, name);
    if (!value || !value->is_string()) throw ValueError(BAD_WINDOW);
    const auto moment = parse_iso_datetime(value->get<std::string>());
    if (!moment) throw ValueError(BAD_WINDOW);
    return *moment;
}

}  // namespace

TrustStore read_trust_store(const core::Json& metadata,
                            const std::optional<app::DevelopmentCatalogueKey>& development_key) {
    const core::Json* channel = core::member(metadata, "channel");
    if (!channel || !channel->is_string()) throw ValueError("Release metadata has no release channel");
    TrustStore store{channel->get<std::string>(), {}};
    if (const core::Json* keys = core::member(metadata, "trusted_update_keys")) {
        if (!keys->is_object()) throw ValueError("Release metadata: \"trusted_update_keys\" is not an object");
        for (const auto& [id, key] : keys->items()) {
            if (!key.is_string()) throw ValueError("Release metadata: update key \"" + id + "\" is not text");
            store.keys[id] = key.get<std::string>();
        }
    }
    // emplace leaves an existing entry alone and reports false, so a development key whose id is
    // already packaged is refused rather than replacing the packaged key.
    if (development_key && !store.keys.emplace(development_key->key_id, development_key->public_key).second)
        throw ValueError("The development release key reuses the packaged key id " + development_key->key_id);
    return store;
}

const TrustStore& trust_store() {
    // Built on first use and kept for the process; later calls return the same store.
    static const TrustStore store = read_trust_store(app::METADATA(), app::development_release_key());
    return store;
}

// For example "v1.2.3" gives {1, 2, 3}. "1.2" fails for too few groups, "1.2.3.4.5" fails on its
// fifth group, and "1..2" or a trailing dot fails on an empty group. At most six digits per group
// keep each number far inside int64's range.
VersionTuple version_tuple(std::string_view value) {
    std::string_view rest = value;
    if (!rest.empty() && rest.front() == 'v') rest.remove_prefix(1);
    VersionTuple groups;
    while (true) {
        const std::size_t end = std::min(rest.find('.'), rest.size());
        const std::string_view group = rest.substr(0, end);
        if (group.empty() || group.size() > 6 || groups.size() == 4) throw ValueError("Некорректная версия обновления");
        std::int64_t number = 0;
        for (char c : group) {
            if (c < '0' || c > '9') throw ValueError("Некорректная версия обновления");
            number = number * 10 + (c - '0');
        }
        groups.push_back(number);
        if (end == rest.size()) break;
        rest.remove_prefix(end + 1);
    }
    if (groups.size() < 3) throw ValueError("Некорректная версия обновления");
    return groups;
}

core::Json verify_signature(const core::Json& envelope) {
    return verify_signature(envelope, trust_store().keys);
}

core::Json verify_signature(const core::Json& envelope, const ReleaseKeys& keys) {
    const core::Json* schema = envelope.is_object() ? core::member(envelope, "schema") : nullptr;
    // Anything but schema 2, a non-object envelope included, is treated as unsigned.
    if (!schema || !schema->is_number() || *schema != 2) throw ValueError(UNSIGNED);
    const core::Json* key_id = core::member(envelope, "key_id");
    if (!key_id || !key_id->is_string()) throw ValueError(BAD_KEY_ID);
    const auto key = keys.find(key_id->get<std::string>());
    const core::Json* payload = core::member(envelope, "release");
    // An unknown key id, a listed key with empty text, or a missing or non-object release all read
    // as an untrusted key.
    if (key == keys.end() || key->second.empty() || !payload || !payload->is_object()) throw ValueError(UNTRUSTED_KEY);
    if (!signature_verifies(envelope, key->second, *payload)) throw ValueError(BAD_SIGNATURE);
    const core::Json* channel = core::member(*payload, "channel");
    // The channel is always compared with the packaged store's, even when the caller supplied its
    // own keys.
    if (!channel || *channel != trust_store().channel) throw ValueError(OTHER_CHANNEL);
    return *payload;
}

core::Json verify_envelope(const core::Json& envelope) {
    return verify_envelope(envelope, trust_store().keys);
}

core::Json verify_envelope(const core::Json& envelope, const ReleaseKeys& keys,
                           std::chrono::system_clock::time_point now) {
    core::Json payload = verify_signature(envelope, keys);
    const auto expires = validity_time(payload, "expires_at");
    const auto published = validity_time(payload, "published_at");
    const auto moment = std::chrono::time_point_cast<std::chrono::microseconds>(now);
    // The window is half-open: with published 10:00 and expires 12:00, the moments 10:00 and
    // 11:59:59 pass but 12:00 is refused. now is cut to microseconds before the comparison.
    if (!(published <= moment && moment < expires)) throw ValueError(OUTSIDE_WINDOW);
    return payload;
}

}  // namespace korva::selfupdate
