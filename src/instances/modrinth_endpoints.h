#pragma once
// Where Modrinth answers and how it is asked: the API host with its version-2 base, the CDN host
// that alone may serve mod files, the launcher's user agent and the fixed figures of requests.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace korva::instances {

inline constexpr std::string_view MODRINTH_API_HOST = "api.modrinth.com";
inline constexpr std::string_view MODRINTH_CDN_HOST = "cdn.modrinth.com";
// Request paths are appended to this base (no trailing slash).
inline constexpr std::string_view MODRINTH_API = "https://api.modrinth.com/v2";

// Modrinth asks clients to name themselves with a way to reach their maker.
inline constexpr std::string_view MODRINTH_USER_AGENT = "KORVA-Launcher/0.10 (launcher@korva.example)";

inline constexpr double MODRINTH_API_TIMEOUT_SECONDS = 25;
inline constexpr double MODRINTH_DOWNLOAD_TIMEOUT_SECONDS = 60;
inline constexpr auto MODRINTH_BODY_BUDGET = std::chrono::seconds(60);

// A request answered 429 (too many requests) is tried again after the wait the answer asks
// for, at most this many times in all, and never waiting longer than the cap.
inline constexpr int MODRINTH_ATTEMPTS = 3;
inline constexpr auto MODRINTH_MAX_RETRY_WAIT = std::chrono::seconds(30);
// The wait when a 429 answer names none (or names it as a date).
inline constexpr auto MODRINTH_DEFAULT_RETRY_WAIT = std::chrono::seconds(1);

// The most answers one install plan asks for: a chain of dependencies a server makes up as it
// goes, or a version naming the same dependency thousands of times, ends here.
inline constexpr int MODRINTH_MAX_PLAN_REQUESTS = 256;

// Project ids, slugs and version ids: ASCII letters, digits, "-", "_" and ".", never "..", at
// most 64 characters. They become parts of request paths, so nothing else is let through.
inline constexpr std::size_t MODRINTH_ID_LIMIT = 64;

// Throws ProviderError "Некорректный идентификатор Modrinth" unless `id` is such an id.
void check_modrinth_id(std::string_view id);

// `value` form-encoded for a query: letters, digits and "-_.~" as they are, a space as "+",
// every other byte as "%XX".
std::string form_encoded(std::string_view value);

}  // namespace korva::instances
