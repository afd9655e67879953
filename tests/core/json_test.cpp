#include "core/json.h"

#include <gtest/gtest.h>

#include "core/errors.h"
#include "support/small_stack.h"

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

// A document nested without end would overflow the stack when copied or written; it is refused
// as it is read, and a document at the limit is copied and written on a thread's small stack.
TEST(JsonDepth, DeepDocumentsAreRefusedAndTheDeepestAcceptedOneIsSafeToUse) {
    test::run_on_small_stack([] {
        for (const std::string& deep :
             {test::deep_json(1'000'000), test::deep_json(MAX_JSON_DEPTH + 1), std::string(200'000, '[')}) {
            try {
                parse_json(deep);
                ADD_FAILURE() << "a document nested " << deep.size() << " bytes deep was read";
            } catch (const ValueError& e) {
                EXPECT_STREQ(e.what(), "Invalid JSON: nested deeper than 128 levels");
            }
            EXPECT_EQ(try_parse_json(deep), std::nullopt);
        }
        const Json deepest = parse_json(test::deep_json(MAX_JSON_DEPTH));
        const Json copy = deepest;
        EXPECT_EQ(parse_json(to_file_text(copy)), deepest);
        EXPECT_FALSE(text_form(copy).empty());
        // Brackets inside strings are text, not nesting.
        const std::string brackets = "\"" + std::string(1000, '[') + "\\\"{\"";
        EXPECT_EQ(parse_json("[" + brackets + "]")[0].get<std::string>().size(), 1002u);
    });
}

}  // namespace
}  // namespace korva::core
