#include "core/hasher.h"

#ifdef _WIN32
// Windows has its own validated digests in CNG, so the file layer needs no OpenSSL there.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// windows.h first: bcrypt.h takes its types from it.
#include <bcrypt.h>
#else
#include <openssl/evp.h>
#endif

#include <algorithm>

#include "core/encoding.h"
#include "core/errors.h"

namespace korva::core {

#ifdef _WIN32

struct Hasher::Context {
    BCRYPT_HASH_HANDLE hash = nullptr;
    ULONG length = 0;
    bool finished = false;
    ~Context() {
        if (hash) BCryptDestroyHash(hash);
    }
};

namespace {

// The providers are opened once and kept: opening one is far dearer than a hash.
BCRYPT_ALG_HANDLE provider(Hasher::Algorithm algorithm) {
    auto open = [](const wchar_t* name) {
        BCRYPT_ALG_HANDLE handle = nullptr;
        if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&handle, name, nullptr, 0))) handle = nullptr;
        return handle;
    };
    static const BCRYPT_ALG_HANDLE sha1 = open(BCRYPT_SHA1_ALGORITHM);
    static const BCRYPT_ALG_HANDLE sha256 = open(BCRYPT_SHA256_ALGORITHM);
    static const BCRYPT_ALG_HANDLE sha512 = open(BCRYPT_SHA512_ALGORITHM);
    switch (algorithm) {
        case Hasher::Algorithm::sha1:
            return sha1;
        case Hasher::Algorithm::sha256:
            return sha256;
        case Hasher::Algorithm::sha512:
            return sha512;
    }
    return nullptr;
}

}  // namespace

Hasher::Hasher(Algorithm algorithm) : context_(std::make_unique<Context>()) {
    BCRYPT_ALG_HANDLE algorithm_handle = provider(algorithm);
    ULONG written = 0;
    if (!algorithm_handle ||
        !BCRYPT_SUCCESS(BCryptGetProperty(algorithm_handle, BCRYPT_HASH_LENGTH,
                                          reinterpret_cast<PUCHAR>(&context_->length), sizeof context_->length,
                                          &written, 0)) ||
        !BCRYPT_SUCCESS(BCryptCreateHash(algorithm_handle, &context_->hash, nullptr, 0, nullptr, 0, 0)))
        throw RuntimeError("Cannot start a message digest");
}

void Hasher::update(std::string_view bytes) {
    if (context_->finished) throw RuntimeError("Message digest already finished");
    // BCryptHashData takes a 32-bit count.
    constexpr std::size_t most = std::size_t{1} << 30;
    while (!bytes.empty()) {
        const std::size_t part = std::min(bytes.size(), most);
        if (!BCRYPT_SUCCESS(BCryptHashData(context_->hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())),
                                           static_cast<ULONG>(part), 0)))
            throw RuntimeError("Cannot update a message digest");
        bytes.remove_prefix(part);
    }
}

std::string Hasher::hex_digest() {
    if (context_->finished) throw RuntimeError("Message digest already finished");
    unsigned char digest[64];
    if (context_->length > sizeof digest ||
        !BCRYPT_SUCCESS(BCryptFinishHash(context_->hash, digest, context_->length, 0)))
        throw RuntimeError("Cannot finish a message digest");
    context_->finished = true;
    return hex_encode(std::string_view(reinterpret_cast<const char*>(digest), context_->length));
}

#else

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
    return hex_encode(std::string_view(reinterpret_cast<const char*>(digest), length));
}

#endif

Hasher::Hasher(Hasher&&) noexcept = default;
Hasher& Hasher::operator=(Hasher&&) noexcept = default;
Hasher::~Hasher() = default;

std::string sha256_hex(std::string_view bytes) {
    Hasher hasher;
    hasher.update(bytes);
    return hasher.hex_digest();
}

}  // namespace korva::core
