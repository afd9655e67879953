#include "core/canonical_json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/errors.h"

namespace korva::core {
namespace {

// The expected bytes were made by Python's json.dumps(value, sort_keys=True,
// separators=(",", ":"), ensure_ascii=True, allow_nan=False) over json.loads of the same text,
// not by the writer under test.
TEST(CanonicalJson, MatchesAnIndependentWriter) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        // Keys by code point: U+1F600 after U+FF5A (UTF-16 order would put it first).
        {R"({"b":1,"a":2,"é":3,"Z":4,"😀":5,"ｚ":6,"aa":{"y":[],"x":{}}})",
         R"({"Z":4,"a":2,"aa":{"x":{},"y":[]},"b":1,"\u00e9":3,"\uff5a":6,"\ud83d\ude00":5})"},
        {R"("\b\f\n\r\t\"\\/ \u0001\u001f\u007f~ é€😀")",
         R"("\b\f\n\r\t\"\\/ \u0001\u001f\u007f~ \u00e9\u20ac\ud83d\ude00")"},
        {"[1,1.0,1e-7,1e16,0.0001,1.2345678901234568e20,-0.0,0,-5,18446744073709551615,-9223372036854775808,1.5,"
         "100.0,1e15,123.456,1e-5,0.001,5e-324,1.7976931348623157e308,2.5e-4,-1.25e+22]",
         "[1,1.0,1e-07,1e+16,0.0001,1.2345678901234568e+20,-0.0,0,-5,18446744073709551615,-9223372036854775808,1.5,"
         "100.0,1000000000000000.0,123.456,1e-05,0.001,5e-324,1.7976931348623157e+308,0.00025,-1.25e+22]"},
        {R"([true,false,null,{},[],""])", R"([true,false,null,{},[],""])"},
        // A repeated key: the last value counts.
        {R"({"k":1,"k":{"z":true,"z":false}})", R"({"k":{"z":false}})"},
        {"{ \"sequence\" : 7 ,\n \"worlds\" : [ { \"id\" : \"alpha\" } ] }",
         R"({"sequence":7,"worlds":[{"id":"alpha"}]})"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(canonical_json(parse_json(text)), expected) << text;
}

TEST(CanonicalJson, KeepsIntegersAndFractionsApart) {
    EXPECT_EQ(canonical_json(Json(1)), "1");
    EXPECT_EQ(canonical_json(Json(1.0)), "1.0");
    EXPECT_EQ(canonical_json(Json(std::uint64_t{1})), "1");
}

TEST(CanonicalJson, RefusesWhatHasNoCanonicalForm) {
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()})
        EXPECT_THROW(canonical_json(Json::array({1, Json{{"x", bad}}})), ValueError);
    EXPECT_THROW(canonical_json(Json("\xff")), ValueError);
    EXPECT_THROW(canonical_json(Json{{"\xc3", 1}}), ValueError);
    EXPECT_THROW(canonical_json(Json::binary({1, 2})), ValueError);
}

}  // namespace
}  // namespace korva::core
