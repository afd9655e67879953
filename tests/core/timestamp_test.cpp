#include "core/timestamp.h"

#include <gtest/gtest.h>

#include <regex>

namespace korva::core {
namespace {

using namespace std::chrono;

TEST(UtcText, SixDigitFractionOmittedAtAWholeSecond) {
    const sys_days leap_day = 2024y / February / 29;
    const struct {
        system_clock::time_point moment;
        const char* text;
    } cases[] = {
        {sys_days{1970y / January / 1}, "1970-01-01T00:00:00+00:00"},
        {leap_day + 23h + 59min + 59s, "2024-02-29T23:59:59+00:00"},
        {leap_day + 23h + 59min + 59s + 1us, "2024-02-29T23:59:59.000001+00:00"},
        {leap_day + 5h + 250ms, "2024-02-29T05:00:00.250000+00:00"},
        {leap_day + 999ns, "2024-02-29T00:00:00+00:00"},  // below a microsecond is cut off
        {sys_days{2038y / January / 19} + 3h + 14min + 8s, "2038-01-19T03:14:08+00:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(utc_text(c.moment), c.text);
}

TEST(UtcNow, HasTheTimestampShape) {
    EXPECT_TRUE(std::regex_match(utc_now(), std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{6})?\+00:00)")));
}

}  // namespace
}  // namespace korva::core
