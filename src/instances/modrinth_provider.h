#pragma once
// A small read-only client of the Modrinth API (version 2): search, the versions of a project,
// one version, the resolution of a project with its required dependencies into an install plan,
// and the download of a version's file from the CDN with its SHA-512 computed while the bytes
// arrive. Every request goes through open_https within the response limits; a 429 answer is
// tried again after the wait it asks for, a bounded number of times.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/byte_stream.h"
#include "core/https.h"
#include "core/json.h"
#include "core/transport_options.h"
#include "instances/modrinth_answers.h"
#include "instances/modrinth_endpoints.h"
#include "instances/provider_error.h"

namespace korva::instances {

// Waits between attempts; tests pass one that only records.
using RetrySleeper = std::function<void(std::chrono::milliseconds)>;

struct ModrinthAccess {
    core::TransportOptions transport;
    RetrySleeper sleep;  // empty: waits for real
};

struct DownloadedFile {
    std::int64_t size = 0;
    std::string sha512;  // lower-case hex
};

class ModrinthProvider {
public:
    explicit ModrinthProvider(std::string user_agent = std::string(MODRINTH_USER_AGENT), ModrinthAccess access = {});

    const std::string& user_agent() const { return user_agent_; }

    // Mods for `minecraft_version` and `loader` (no loader facet for "vanilla"), `limit` clamped
    // to 1-100. A hit without "project_id" or "title" fails the search.
    std::vector<ModSearchResult> search(std::string_view query, std::string_view minecraft_version,
                                        std::string_view loader, int limit = 20) const;
    // The project's versions for that game version and loader, newest first, as the API gives them.
    std::vector<core::Json> versions(std::string_view project_id, std::string_view minecraft_version,
                                     std::string_view loader) const;
    core::Json version(std::string_view version_id) const;
    // The install plan of a project: every version to install, each once, dependencies before
    // the mods needing them, the project itself last; each carries "required_by".
    std::vector<core::Json> resolve(std::string_view project_id, std::string_view minecraft_version,
                                    std::string_view loader) const;

    // Streams the file at `url` (the CDN host only, redirects included) into `sink`, at most
    // `limit` bytes. Throws the errors of open_https and copy_limited.
    DownloadedFile download(const std::string& url, core::ByteSink& sink, std::int64_t limit) const;

    // Failures of every API request: "Modrinth недоступен: {error}".
    static constexpr std::string_view UNAVAILABLE = MODRINTH_UNAVAILABLE;

private:
    core::Json get(std::string_view path, const std::vector<std::pair<std::string, std::string>>& query) const;
    std::unique_ptr<core::HttpResponse> open(const core::HttpRequest& request, double timeout,
                                             std::string_view host) const;

    std::string user_agent_;
    ModrinthAccess access_;
};

}  // namespace korva::instances
