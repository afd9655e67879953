#include "core/hasher.h"

#include <openssl/evp.h>

#include "core/errors.h"

namespace korva::core {

struct Hasher::Context {
    EVP_MD_CTX* md = nullptr;
    bool finished = false;
    ~Context() { EVP_MD_CTX_free(md); }
};

namespace {

const EVP_MD* message_digest(Hasher::Algorithm algorithm) {
    switch (algorithm) {
        case Hasher::Algorithm::sha1:
            return EVP_sha1();
        case Hasher::Algorithm::sha256:
            return EVP_sha256();
        case Hasher::Algorithm::sha512:
            return EVP_sha512();
    }
    return nullptr;
}

}  // namespace

Hasher::Hasher(Algorithm algorithm) : context_(std::make_unique<Context>()) {
    context_->md = EVP_MD_CTX_new();
    if (!context_->md || EVP_DigestInit_ex(context_->md, message_digest(algorithm), nullptr) != 1)
        throw RuntimeError("Cannot start a message digest");
}

Hasher::Hasher(Hasher&&) noexcept = default;
Hasher& Hasher::operator=(Hasher&&) noexcept = default;
Hasher::~Hasher() = default;

void Hasher::update(std::string_view bytes) {
    if (context_->finished) throw RuntimeError("Message digest already finished");
    if (EVP_DigestUpdate(context_->md, bytes.data(), bytes.size()) != 1)
        throw RuntimeError("Cannot update a message digest");
}

std::string Hasher::hex_digest() {
    if (context_->finished) throw RuntimeError("Message digest already finished");
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context_->md, digest, &length) != 1) throw RuntimeError("Cannot finish a message digest");
    context_->finished = true;
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    text.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 15];
    }
    return text;
}

std::string sha256_hex(std::string_view bytes) {
    Hasher hasher;
    hasher.update(bytes);
    return hasher.hex_digest();
}

}  // namespace korva::core
