#include "core/json.h"

#include <gtest/gtest.h>

#include "core/errors.h"

namespace korva::core {
namespace {

TEST(JsonFileText, KeepsOrderIndentsByTwoAndWritesNonAsciiAsItIs) {
    Json value = Json::object();
    value["zeta"] = 1;
    value["alpha"] = Json::array({1.0, "Мир • 🌍"});
    value["empty"] = Json::object();
    EXPECT_EQ(to_file_text(value),
              "{\n  \"zeta\": 1,\n  \"alpha\": [\n    1.0,\n    \"Мир • 🌍\"\n  ],\n  \"empty\": {}\n}");
    EXPECT_THROW(to_file_text(Json("\xff")), ValueError);
}

TEST(JsonWholeNumber, ReadsNumbersLikeStoredFilesAlwaysHave) {
    EXPECT_EQ(whole_number(Json(8192)), 8192);
    EXPECT_EQ(whole_number(Json(" 17 ")), 17);
    EXPECT_EQ(whole_number(Json("-3")), -3);
    EXPECT_EQ(whole_number(Json(2.9)), 2);
    EXPECT_EQ(whole_number(Json(true)), 1);
    for (const Json& bad : {Json("word"), Json("1.5"), Json(nullptr), Json::object(), Json(""), Json(1e300)})
        EXPECT_THROW(whole_number(bad), ValueError) << bad.dump();
}

}  // namespace
}  // namespace korva::core
