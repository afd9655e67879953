#pragma once
// Where CurseForge pack files come from and how they are fetched: the web host that answers a
// download with a redirect to a CDN host, the API host that gives a file's metadata, and the
// fixed figures of those requests.

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korva::delivery {

inline constexpr std::string_view CURSEFORGE_WEB_HOST = "www.curseforge.com";
inline constexpr std::string_view CURSEFORGE_API_HOST = "api.curseforge.com";

// The only hosts a file download and each of its redirects may touch: the web host under its
// bare domain and its "www" name, and the CDN hosts the downloads are served from.
inline constexpr std::array<std::string_view, 5> CURSEFORGE_HOSTS = {
    "curseforge.com", "www.curseforge.com", "edge.forgecdn.net", "mediafilez.forgecdn.net", "media.forgecdn.net"};

// The download address of one file; {project} and {file} stand for the ids.
inline constexpr std::string_view DOWNLOAD_URL =
    "https://www.curseforge.com/api/v1/mods/{project}/files/{file}/download";

// The environment variable that holds the CurseForge API key, sent as "x-api-key".
inline constexpr std::string_view API_KEY_VARIABLE = "KORVA_CURSEFORGE_API_KEY";

inline constexpr int CURSEFORGE_ATTEMPTS = 3;
// The pauses after the first and the second failed attempt.
inline constexpr std::array<std::chrono::seconds, 2> CURSEFORGE_PAUSES = {std::chrono::seconds(1),
                                                                          std::chrono::seconds(3)};
inline constexpr double CURSEFORGE_DOWNLOAD_TIMEOUT_SECONDS = 60;
inline constexpr double CURSEFORGE_METADATA_TIMEOUT_SECONDS = 20;
inline constexpr std::string_view CURSEFORGE_USER_AGENT = "KORVA-Launcher/0.5";

inline constexpr std::string_view DEFAULT_PACK_VERSION = "0.1.0-test.1";

std::string download_url(std::int64_t project_id, std::int64_t file_id);
std::string metadata_url(std::int64_t project_id, std::int64_t file_id);
std::vector<std::string> curseforge_hosts();

// The key from KORVA_CURSEFORGE_API_KEY; empty when unset.
std::string curseforge_api_key();

}  // namespace korva::delivery
