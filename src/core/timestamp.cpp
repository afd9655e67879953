/*
 * Produces time text. utc_text builds the ISO 8601 form by hand from chrono calendar types, always
 * with a "+00:00" offset and a six-digit fraction only when the moment is not a whole second, and
 * utc_now applies it to the current time. time_text converts a time_t to calendar parts with the
 * platform's reentrant local or UTC call and formats them with strftime.
 */
#include "core/timestamp.h"

#include <cstdio>

namespace korva::core {

std::string utc_text(std::chrono::system_clock::time_point moment) {
    using namespace std::chrono;
    // Written by hand: library ISO forms differ in the offset ("Z") and in the fraction.
    const auto micros = floor<microseconds>(moment);
    const auto day = floor<days>(micros);
    const year_month_day date{day};
    // micros - day is the time since midnight. For 12:30:05.250000 the subseconds count is 250000,
    // printed as ".250000".
    const hh_mm_ss time{micros - day};
    char text[48];
    int length = std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(date.year()),
                               static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                               static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                               static_cast<int>(time.seconds().count()));
    const auto fraction = time.subseconds().count();
    // A whole second prints no fraction at all, not ".000000".
    if (fraction != 0)
        length += std::snprintf(text + length, sizeof text - static_cast<std::size_t>(length), ".%06lld",
                                static_cast<long long>(fraction));
    return std::string(text, static_cast<std::size_t>(length)) + "+00:00";
}

std::string utc_now() {
    return utc_text(std::chrono::system_clock::now());
}

namespace {

std::string time_text(std::time_t moment, const char* format, bool local) {
    std::tm parts{};
#ifdef _WIN32
    local ? localtime_s(&parts, &moment) : gmtime_s(&parts, &moment);
#else
    local ? localtime_r(&moment, &parts) : gmtime_r(&moment, &parts);
#endif
    char text[64];
    // strftime returns 0 when the result does not fit in 64 bytes, so an over-long format yields
    // an empty string.
    return std::string(text, std::strftime(text, sizeof text, format, &parts));
}

}  // namespace

std::string local_time_text(std::time_t moment, const char* format) {
    return time_text(moment, format, true);
}

std::string utc_time_text(std::time_t moment, const char* format) {
    return time_text(moment, format, false);
}

}  // namespace korva::core
