#pragma once
// The time text of records meant for people: ISO 8601 in UTC with an explicit offset,
// "2024-05-01T12:30:05.250000+00:00", the fraction left out at a whole second.

#include <chrono>
#include <ctime>
#include <string>

namespace korva::core {

std::string utc_now();

// The same text for a given moment (microsecond precision; finer parts are cut off).
std::string utc_text(std::chrono::system_clock::time_point moment);

// A moment in strftime's `format`, in local time or in UTC: the stamps of file names.
std::string local_time_text(std::time_t moment, const char* format);
std::string utc_time_text(std::time_t moment, const char* format);

}  // namespace korva::core
