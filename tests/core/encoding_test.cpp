#include "core/encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/errors.h"

namespace korva::core {
namespace {

TEST(Base64, EncodesAndDecodesTheStandardVectors) {
    const std::vector<std::pair<std::string, std::string>> vectors = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}, {"\xff\xfe\xfb", "//77"}};
    for (const auto& [bytes, text] : vectors) {
        EXPECT_EQ(base64_encode(bytes), text);
        EXPECT_EQ(base64_decode(text), bytes) << text;
    }
}

TEST(Base64, RefusesEveryOtherSpelling) {
    const std::vector<std::string> refused = {
        "Zg",        // padding missing
        "Zg=",       // padding short
        "Zg===",     // padding long
        "====",      // nothing but padding
        "Z===",      // one symbol cannot make a byte
        "Zg==Zm8=",  // padding before the end
        "Zm9v\n",    // line feed
        " Zm9v",     // leading space
        "Zm 9v",     // inner space
        "Zm9v\r\n",  // line end
        "Zm-v",      // URL-safe alphabet
        "Zm_v",      // URL-safe alphabet
        "Zh==",      // unused bits of the last symbol set: would also decode to "f"
        "Zm9=",      // unused bits of the last symbol set: would also decode to "fo"
    };
    for (const std::string& text : refused) EXPECT_THROW(base64_decode(text), ValueError) << text;
    EXPECT_THROW(base64_decode(std::string("Zm8=\0\0\0\0", 8)), ValueError);
}

TEST(Hex, DecodesLowerCaseOfEvenLengthOnly) {
    EXPECT_EQ(hex_encode(std::string("\x00\x9f\xff", 3)), "009fff");
    EXPECT_EQ(hex_decode("009fff"), std::string("\x00\x9f\xff", 3));
    EXPECT_EQ(hex_decode(""), "");
    for (const std::string text : {"0", "009FFF", "0g", " 00", "00 ", "0x00", "00\n"})
        EXPECT_THROW(hex_decode(text), ValueError) << text;
    EXPECT_TRUE(is_lower_hex("00ff", 2));
    EXPECT_FALSE(is_lower_hex("00FF", 2));
    EXPECT_FALSE(is_lower_hex("00ff", 3));
    EXPECT_FALSE(is_lower_hex("00f", 2));
}

}  // namespace
}  // namespace korva::core
