#include "core/ed25519.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "core/encoding.h"
#include "core/errors.h"

namespace korva::core {
namespace {

struct Vector {
    const char* secret;
    const char* public_key;
    const char* message;
    const char* signature;
};

// RFC 8032, section 7.1, TEST 1 to 3.
const Vector RFC_VECTORS[] = {
    {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
     "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24"
     "655141438e7a100b"},
    {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
     "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb"
     "0"
     "0d291612bb0c00"},
    {"c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
     "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
     "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc"
     "0"
     "27beceea1ec40a"},
};

TEST(Ed25519, ReproducesAndVerifiesTheRfcVectors) {
    for (std::size_t i = 0; i < std::size(RFC_VECTORS); ++i) {
        const Vector& v = RFC_VECTORS[i];
        const std::string secret = hex_decode(v.secret);
        const std::string public_key = hex_decode(v.public_key);
        const std::string message = hex_decode(v.message);
        const std::string signature = hex_decode(v.signature);
        EXPECT_EQ(hex_encode(ed25519_public_key(secret)), v.public_key);
        EXPECT_EQ(hex_encode(ed25519_sign(secret, message)), v.signature);
        EXPECT_TRUE(ed25519_verify(public_key, message, signature)) << v.public_key;

        std::string flipped = signature;
        flipped[10] ^= 1;
        EXPECT_FALSE(ed25519_verify(public_key, message, flipped));
        EXPECT_FALSE(ed25519_verify(public_key, message + "x", signature));
        EXPECT_FALSE(ed25519_verify(public_key, message, signature.substr(0, 63)));
        EXPECT_FALSE(ed25519_verify(public_key.substr(1), message, signature));
        const std::string other_key = hex_decode(RFC_VECTORS[(i + 1) % std::size(RFC_VECTORS)].public_key);
        EXPECT_FALSE(ed25519_verify(other_key, message, signature));
    }
}

TEST(Ed25519, GeneratedKeysSignAndVerify) {
    const std::string secret = ed25519_generate_private_key();
    EXPECT_NE(secret, ed25519_generate_private_key());
    const std::string signature = ed25519_sign(secret, "catalogue");
    EXPECT_TRUE(ed25519_verify(ed25519_public_key(secret), "catalogue", signature));
    EXPECT_THROW(ed25519_sign(secret.substr(1), "catalogue"), ValueError);
}

}  // namespace
}  // namespace korva::core
