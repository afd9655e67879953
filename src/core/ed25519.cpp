#include "core/ed25519.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

#include "core/errors.h"

namespace korva::core {
namespace {

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Context = std::unique_ptr<EVP_MD_CTX, ContextFree>;

const unsigned char* bytes_of(std::string_view text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

Key private_key_of(std::string_view private_key) {
    if (private_key.size() != ED25519_KEY_BYTES) throw ValueError("Ed25519 private key must be 32 bytes");
    Key key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, bytes_of(private_key), private_key.size()));
    if (!key) throw RuntimeError("Ed25519 key could not be loaded");
    return key;
}

}  // namespace

bool ed25519_verify(std::string_view public_key, std::string_view message, std::string_view signature) {
    if (public_key.size() != ED25519_KEY_BYTES || signature.size() != ED25519_SIGNATURE_BYTES) return false;
    Key key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, bytes_of(public_key), public_key.size()));
    Context context(EVP_MD_CTX_new());
    if (!key || !context) return false;
    // Ed25519 hashes the message itself: no digest is named, and the message goes in one piece.
    if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
    // Only 1 is success; 0 is a wrong signature and negative values are errors.
    return EVP_DigestVerify(context.get(), bytes_of(signature), signature.size(), bytes_of(message), message.size()) ==
           1;
}

std::string ed25519_sign(std::string_view private_key, std::string_view message) {
    Key key = private_key_of(private_key);
    Context context(EVP_MD_CTX_new());
    std::string signature(ED25519_SIGNATURE_BYTES, '\0');
    std::size_t length = signature.size();
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length, bytes_of(message),
                       message.size()) != 1 ||
        length != ED25519_SIGNATURE_BYTES) {
        throw RuntimeError("Ed25519 signing failed");
    }
    return signature;
}

std::string ed25519_public_key(std::string_view private_key) {
    Key key = private_key_of(private_key);
    std::string public_key(ED25519_KEY_BYTES, '\0');
    std::size_t length = public_key.size();
    if (EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(public_key.data()), &length) != 1 ||
        length != ED25519_KEY_BYTES) {
        throw RuntimeError("Ed25519 public key could not be derived");
    }
    return public_key;
}

std::string ed25519_generate_private_key() {
    std::string private_key(ED25519_KEY_BYTES, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(private_key.data()), static_cast<int>(private_key.size())) != 1) {
        throw RuntimeError("No random bytes for an Ed25519 key");
    }
    return private_key;
}

}  // namespace korva::core
