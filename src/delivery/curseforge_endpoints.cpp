/*
 * Builds CurseForge download and metadata addresses from numeric ids, copies the allowed host
 * list, and reads the API key from the environment.
 */
#include "delivery/curseforge_endpoints.h"

#include "core/environment.h"

namespace korva::delivery {

namespace {

// Replaces only the first occurrence of field; text without it comes back unchanged.
std::string replaced(std::string text, std::string_view field, const std::string& value) {
    const std::size_t at = text.find(field);
    if (at != std::string::npos) text.replace(at, field.size(), value);
    return text;
}

}  // namespace

std::string download_url(std::int64_t project_id, std::int64_t file_id) {
    return replaced(replaced(std::string(DOWNLOAD_URL), "{project}", std::to_string(project_id)), "{file}",
                    std::to_string(file_id));
}

std::string metadata_url(std::int64_t project_id, std::int64_t file_id) {
    return "https://" + std::string(CURSEFORGE_API_HOST) + "/v1/mods/" + std::to_string(project_id) + "/files/" +
           std::to_string(file_id);
}

std::vector<std::string> curseforge_hosts() {
    return {CURSEFORGE_HOSTS.begin(), CURSEFORGE_HOSTS.end()};
}

// An unset variable gives an empty key rather than an error.
std::string curseforge_api_key() {
    return core::env(API_KEY_VARIABLE).value_or("");
}

}  // namespace korva::delivery
