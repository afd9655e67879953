#include "core/hasher.h"

#include <gtest/gtest.h>

#include <string>

#include "core/errors.h"

namespace korva::core {
namespace {

// Published test vectors (FIPS 180), fed whole and in uneven pieces: the digest providers differ
// between systems (OpenSSL, Windows CNG), the answers may not.
TEST(Hasher, KnownDigestsWholeOrInPieces) {
    struct Case {
        Hasher::Algorithm algorithm;
        std::string input;
        const char* digest;
    };
    const std::string million(1'000'000, 'a');
    const Case cases[] = {
        {Hasher::Algorithm::sha1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {Hasher::Algorithm::sha256, "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {Hasher::Algorithm::sha256, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {Hasher::Algorithm::sha256, million, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        {Hasher::Algorithm::sha512, "abc",
         "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643c"
         "e80e2a9ac94fa54ca49f"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.digest);
        Hasher whole(c.algorithm);
        whole.update(c.input);
        EXPECT_EQ(whole.hex_digest(), c.digest);

        Hasher pieces(c.algorithm);
        std::string_view rest = c.input;
        for (std::size_t size = 1; !rest.empty(); size = size * 3 + 1) {
            const std::size_t part = std::min(size, rest.size());
            pieces.update(rest.substr(0, part));
            rest.remove_prefix(part);
        }
        EXPECT_EQ(pieces.hex_digest(), c.digest);
    }
    EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Hasher, AFinishedDigestTakesNothingMore) {
    Hasher hasher;
    hasher.update("abc");
    Hasher moved = std::move(hasher);
    EXPECT_EQ(moved.hex_digest(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_THROW(moved.update("more"), RuntimeError);
    EXPECT_THROW(moved.hex_digest(), RuntimeError);
}

}  // namespace
}  // namespace korva::core
