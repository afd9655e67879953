#pragma once
// Ed25519 signatures (RFC 8032) through OpenSSL: verification for what the launcher trusts, and
// signing and key generation for the local network stand-in and tests that play a signer.
// Keys and signatures are raw bytes.

#include <string>
#include <string_view>

namespace korva::core {

inline constexpr std::size_t ED25519_KEY_BYTES = 32;
inline constexpr std::size_t ED25519_SIGNATURE_BYTES = 64;

// True only when `signature` is a valid signature of `message` by `public_key`. A key or
// signature of the wrong length, or a key that is not a curve point, gives false.
bool ed25519_verify(std::string_view public_key, std::string_view message, std::string_view signature);

// The signature of `message` by the 32-byte private key (its seed). Throws ValueError for a key
// of the wrong length, RuntimeError when OpenSSL fails.
std::string ed25519_sign(std::string_view private_key, std::string_view message);

// The public key of a 32-byte private key. Throws as ed25519_sign does.
std::string ed25519_public_key(std::string_view private_key);

// A fresh private key from OpenSSL's random generator.
std::string ed25519_generate_private_key();

}  // namespace korva::core
