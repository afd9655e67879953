#pragma once
// ISO 8601 date-times as release envelopes bound their validity: "2026-05-01T12:00:00+03:00",
// "Z" standing for UTC.

#include <chrono>
#include <optional>
#include <string_view>

namespace korva::selfupdate {

// The moment a date-time text names, or nothing when it is a valid date or date-time without an
// offset (which cannot be compared with a UTC time). Accepts "YYYY-MM-DD" with an optional
// "T" or space, "HH:MM", optional ":SS" and a fraction of 1 to 6 digits, and an optional offset
// "Z" or "±HH:MM" (seconds allowed). Throws ValueError "Invalid isoformat string: '<text>'"
// for anything else.
// Kept in microseconds, so every year up to 9999 fits.
using IsoMoment = std::chrono::sys_time<std::chrono::microseconds>;

std::optional<IsoMoment> parse_iso_datetime(std::string_view text);

}  // namespace korva::selfupdate
