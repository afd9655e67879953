#pragma once
// Running message digests (OpenSSL EVP; on Windows the system's CNG), fed block by block while a
// file is read, copied or downloaded, so nothing is read twice or held whole in memory.

#include <memory>
#include <string>
#include <string_view>

namespace korva::core {

class Hasher {
public:
    enum class Algorithm { sha1, sha256, sha512 };

    explicit Hasher(Algorithm algorithm = Algorithm::sha256);
    Hasher(Hasher&&) noexcept;
    Hasher& operator=(Hasher&&) noexcept;
    ~Hasher();

    void update(std::string_view bytes);
    // The lower-case hexadecimal digest of everything fed so far. Ends the hasher: it accepts
    // no more input afterwards.
    std::string hex_digest();

private:
    struct Context;
    std::unique_ptr<Context> context_;
};

// The lower-case hexadecimal SHA-256 of a byte string.
std::string sha256_hex(std::string_view bytes);

}  // namespace korva::core
