#pragma once
// The signed envelope of the world catalogue:
//   {"schema": 1, "keyId": "<trusted key id>", "signature": "<Base64 Ed25519 signature>",
//    "catalogue": {"sequence": <integer from 1>, "worlds": [...], "notBefore"?: <Unix seconds>,
//                  "notAfter"?: <Unix seconds>, ...}}
// The signature covers the canonical JSON form of "catalogue", so the catalogue may travel with
// its members in any order and spacing.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "core/json.h"

namespace korva::services {

// The most worlds one catalogue may list.
inline constexpr std::size_t MAX_CATALOGUE_WORLDS = 500;

// Key id → lower-case hexadecimal text of a 32-byte Ed25519 public key.
using TrustedCatalogueKeys = std::map<std::string, std::string>;

// The value as an integer that fits 64 signed bits, or nothing: a missing value, a truth value
// and a fraction are not integers here.
std::optional<std::int64_t> catalogue_integer(const core::Json* value);

// The seconds since the Unix epoch now, for the validity window.
std::int64_t unix_seconds_now();

// Checks an envelope and answers its catalogue's sequence. In order, each with ValueError:
// not an object or "schema" not the integer 1 → "Unsupported catalogue envelope"; "catalogue"
// not an object or "keyId" naming no trusted key → "Untrusted catalogue key"; a key text that is
// not 64 lower-case hex digits, a "signature" that is not strict Base64 of 64 bytes, a catalogue
// without canonical form or a wrong signature → "Catalogue signature is invalid"; a "sequence"
// that is not an integer from 1 (a truth value or a fraction is not), "worlds" not a list of at
// most MAX_CATALOGUE_WORLDS entries, any entry refused by validate_catalogue_world, two entries
// with one id, or a "notBefore"/"notAfter" that is not an integer → "Invalid catalogue payload";
// with `now`, a window that does not hold it → "Catalogue is outside its validity window".
std::int64_t verify_catalogue_envelope(const core::Json& envelope, const TrustedCatalogueKeys& keys,
                                       std::optional<std::int64_t> now);

}  // namespace korva::services
