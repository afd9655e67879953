#pragma once
// The signed release envelope: {"schema": 2, "key_id", "signature", "release"}, where
// "signature" is the Base64 of an Ed25519 signature over the canonical form of "release". Only
// keys of the packaged trust store (assets/release.json, "trusted_update_keys") may sign, for
// the packaged "channel"; a development build also trusts the one release key of its development
// network file. Nothing received can add a key.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/development_network.h"
#include "core/json.h"

namespace korva::selfupdate {

// Key id to Ed25519 public key as 64 lower-case hexadecimal digits.
using ReleaseKeys = std::map<std::string, std::string>;

struct TrustStore {
    std::string channel;
    ReleaseKeys keys;
};

// The trust store of a release metadata object plus the development key when one is given.
// Throws ValueError for a metadata object without a text "channel" or with a
// "trusted_update_keys" that is not an object of texts, and when the development key reuses the
// id of a packaged key.
TrustStore read_trust_store(const core::Json& metadata,
                            const std::optional<app::DevelopmentCatalogueKey>& development_key);

// The launcher's own trust store, read once: the packaged metadata, plus in a development build
// the development network file's release key.
const TrustStore& trust_store();

using VersionTuple = std::vector<std::int64_t>;

// An optional "v", then three or four dot-separated groups of 1 to 6 decimal digits; the
// groups as numbers. Vectors compare as versions do: 1.4.2 < 1.4.2.0 < 1.4.3.
// Throws ValueError "Некорректная версия обновления".
VersionTuple version_tuple(std::string_view value);

// The release payload of a correctly signed envelope for the trust store's channel; expiry is
// not looked at. Throws ValueError with the first check that fails (see the messages in
// envelope.cpp).
core::Json verify_signature(const core::Json& envelope);
core::Json verify_signature(const core::Json& envelope, const ReleaseKeys& keys);

// verify_signature, and the envelope is within its validity window at `now`:
// "published_at" <= now < "expires_at".
core::Json verify_envelope(const core::Json& envelope);
core::Json verify_envelope(const core::Json& envelope, const ReleaseKeys& keys,
                           std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

}  // namespace korva::selfupdate
