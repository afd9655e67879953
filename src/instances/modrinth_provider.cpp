/*
 * Implements the Modrinth client. get() builds an API URL with a form-encoded query, opens it
 * through open(), reads a bounded body and parses it. Any failure there is rethrown as a
 * ProviderError with the UNAVAILABLE prefix. search, versions and version are built on get, while
 * download goes to the CDN through the same open(). open() limits each request to one host and
 * retries only 429 answers.
 */
#include "instances/modrinth_provider.h"

#include <algorithm>
#include <charconv>
#include <thread>

#include "core/hasher.h"
#include "core/limits.h"

namespace korva::instances {

using core::Json;

namespace {

// The wait a 429 answer asks for: its Retry-After in seconds, capped; a date or nothing gives
// the default wait.
std::chrono::milliseconds retry_wait(const HttpError& error) {
    const auto header = error.headers().find("retry-after");
    // Only a whole, non-negative integer counts. "5" waits 5 s and "120" is capped at 30 s, while
    // "5s" or a date falls back to the 1 s default.
    if (header != error.headers().end()) {
        const std::string& text = header->second;
        long long seconds = 0;
        const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), seconds);
        if (problem == std::errc() && end == text.data() + text.size() && seconds >= 0)
            return std::min<std::chrono::milliseconds>(std::chrono::seconds(seconds), MODRINTH_MAX_RETRY_WAIT);
        // A number too large for long long still asks for a long wait, so it gets the cap rather
        // than the default.
        if (problem == std::errc::result_out_of_range) return MODRINTH_MAX_RETRY_WAIT;
    }
    return MODRINTH_DEFAULT_RETRY_WAIT;
}

std::string one_element_list(std::string_view value) {
    // The value is written as a one-line JSON array, which becomes the query value for
    // game_versions and loaders.
    return core::to_line_text(Json::array({std::string(value)}));
}

}  // namespace

ModrinthProvider::ModrinthProvider(std::string user_agent, ModrinthAccess access)
    : user_agent_(std::move(user_agent)), access_(std::move(access)) {}

std::unique_ptr<core::HttpResponse> ModrinthProvider::open(const core::HttpRequest& request, double timeout,
                                                           std::string_view host) const {
    // open_https accepts only this host, so an API request cannot leave the API host and a
    // download cannot leave the CDN.
    const std::vector<std::string> hosts{std::string(host)};
    // Attempts 1 and 2 may wait and retry after a 429, and the third 429 is rethrown: at most
    // three requests and two waits.
    for (int attempt = 1;; ++attempt) {
        try {
            return core::open_https(request, timeout, hosts, access_.transport);
        } catch (const HttpError& error) {
            // Any other status, or any other error type, propagates at once without a wait.
            if (error.status() != 429 || attempt >= MODRINTH_ATTEMPTS) throw;
            const std::chrono::milliseconds wait = retry_wait(error);
            // The injected sleeper replaces the real wait, so retries can be observed without
            // delay.
            if (access_.sleep)
                access_.sleep(wait);
            else
                std::this_thread::sleep_for(wait);
        }
    }
}

Json ModrinthProvider::get(std::string_view path, const std::vector<std::pair<std::string, std::string>>& query) const {
    std::string url = std::string(MODRINTH_API) + std::string(path);
    // The first pair is prefixed with "?" and the rest with "&": {{"query","a b"},{"limit","20"}}
    // gives "/v2/search?query=a+b&limit=20".
    for (std::size_t i = 0; i < query.size(); ++i)
        url += (i == 0 ? "?" : "&") + form_encoded(query[i].first) + "=" + form_encoded(query[i].second);
    core::HttpRequest request{url, "GET", {{"User-Agent", user_agent_}, {"Accept", "application/json"}}, {}};
    try {
        const auto response = open(request, MODRINTH_API_TIMEOUT_SECONDS, MODRINTH_API_HOST);
        // The body is bounded both in bytes and in reading time before it is parsed.
        return core::parse_json(core::read_limited(*response, core::MAX_RESPONSE_BYTES, MODRINTH_BODY_BUDGET));
    } catch (const std::exception& error) {
        // HTTP errors, including a 429 rethrown after the last attempt, and parse errors all reach
        // callers as a single ProviderError type.
        throw ProviderError(std::string(UNAVAILABLE) + error.what());
    }
}

std::vector<ModSearchResult> ModrinthProvider::search(std::string_view query, std::string_view minecraft_version,
                                                      std::string_view loader, int limit) const {
    // The project type and game version facets are always present; the loader category is added
    // below unless the loader is vanilla.
    Json facets =
        Json::array({Json::array({"project_type:mod"}), Json::array({"versions:" + std::string(minecraft_version)})});
    if (loader != "vanilla") facets.push_back(Json::array({"categories:" + std::string(loader)}));
    const Json answer = get("/search", {{"query", std::string(query)},
                                        {"limit", std::to_string(std::clamp(limit, 1, 100))},
                                        {"facets", core::to_line_text(facets)}});
    return read_search_answer(answer);
}

std::vector<Json> ModrinthProvider::versions(std::string_view project_id, std::string_view minecraft_version,
                                             std::string_view loader) const {
    // Validated before the id becomes a path segment.
    check_modrinth_id(project_id);
    return read_versions_answer(
        get("/project/" + std::string(project_id) + "/version",
            {{"game_versions", one_element_list(minecraft_version)}, {"loaders", one_element_list(loader)}}));
}

Json ModrinthProvider::version(std::string_view version_id) const {
    check_modrinth_id(version_id);
    return read_version_answer(get("/version/" + std::string(version_id), {}));
}

DownloadedFile ModrinthProvider::download(const std::string& url, core::ByteSink& sink, std::int64_t limit) const {
    // The CDN serves files to any client: no Accept, only who is asking.
    core::HttpRequest request{url, "GET", {{"User-Agent", user_agent_}}, {}};
    // Uses the longer download timeout and the CDN host only.
    const auto response = open(request, MODRINTH_DOWNLOAD_TIMEOUT_SECONDS, MODRINTH_CDN_HOST);
    core::Hasher sha512(core::Hasher::Algorithm::sha512);
    DownloadedFile file;
    // The hash is fed during the same pass as the copy, so the file is never read again; size is
    // the number of bytes copied.
    file.size = core::copy_limited(*response, sink, limit, &sha512);
    file.sha512 = sha512.hex_digest();
    return file;
}

}  // namespace korva::instances
