// Fetching the manifest: the fallback host, the size limit and the encoding of the bytes.

#include <charconv>

#include "app/deployment.h"
#include "core/errors.h"
#include "core/https.h"
#include "core/limits.h"
#include "core/origin.h"
#include "core/text_encoding.h"
#include "delivery/manifest.h"

namespace korva::delivery {

namespace {

// One message serves both a declared size and an actual size over MANIFEST_MAX_BYTES.
constexpr const char* TOO_LARGE = "Манифест слишком большой";

// The same URL on the twin host: the primary service host and the public site host serve the
// same manifests, so one answers when the other cannot be reached.
std::vector<std::string> candidates(std::string_view url) {
    std::vector<std::string> out{std::string(url)};
    std::string host = core::origin(url).host;
    std::string_view twin;
    if (host == app::deployment::PRIMARY_SERVICE_HOST) twin = app::deployment::PUBLIC_SITE_HOST;
    if (host == app::deployment::PUBLIC_SITE_HOST) twin = app::deployment::PRIMARY_SERVICE_HOST;
    if (twin.empty()) return out;
    std::size_t start = url.find("://") + 3;
    std::size_t end = url.find_first_of("/?#", start);
    std::string_view authority = url.substr(start, end == std::string_view::npos ? url.npos : end - start);
    std::string port =
        authority.find(':') == std::string_view::npos ? "" : std::string(authority.substr(authority.find(':')));
    out.push_back(std::string(url.substr(0, start)) + std::string(twin) + port +
                  std::string(end == std::string_view::npos ? "" : url.substr(end)));
    return out;
}

core::Json fetch_document(const std::string& url, const std::vector<std::string>& hosts,
                          const core::TransportOptions& transport) {
    core::HttpRequest request{url, "GET", {{"User-Agent", "KorvaLauncher/1.0"}, {"Accept", "application/json"}}, {}};
    auto response = core::open_https(request, MANIFEST_TIMEOUT_SECONDS, hosts, transport);
    // A Content-Length that is not a plain non-negative decimal is refused, and one over the limit
    // fails before any of the body is read.
    if (std::optional<std::string> length = response->header("content-length")) {
        std::int64_t declared = 0;
        auto [end, ec] = std::from_chars(length->data(), length->data() + length->size(), declared);
        if (ec != std::errc() || end != length->data() + length->size() || declared < 0)
            throw ValueError("Некорректный размер манифеста: " + *length);
        if (declared > MANIFEST_MAX_BYTES) throw ValueError(TOO_LARGE);
    }
    std::string bytes;
    // The read is capped as well, since the header may be absent or understate the size; the
    // limit's ValueError is rewritten to the shared message.
    try {
        bytes = core::read_limited(*response, MANIFEST_MAX_BYTES);
    } catch (const ValueError&) {
        throw ValueError(TOO_LARGE);
    }
    return manifest_document(bytes);
}

}  // namespace

core::Json manifest_document(std::string_view bytes) {
    return core::parse_json(core::json_text_from_bytes(bytes));
}

std::optional<PackRelease> fetch_manifest(std::string_view url, const core::TransportOptions& transport) {
    std::string own_host = core::origin(url).host;
    std::set<std::string> trusted = trusted_download_hosts();
    std::vector<std::string> hosts(trusted.begin(), trusted.end());
    // The twin host is already in the trusted set, so whichever candidate answers passes the host
    // check.
    hosts.push_back(own_host);

    std::vector<std::string> urls = candidates(url);
    for (std::size_t i = 0; i < urls.size(); ++i) {
        try {
            // parse_manifest gets the URL as asked, not the twin, so files on the original host
            // stay trusted even when the twin answered.
            return parse_manifest(fetch_document(urls[i], hosts, transport), url);
        } catch (const UrlError&) {  // HTTP errors too
            if (i + 1 == urls.size()) throw;
        } catch (const TimeoutError&) {
            if (i + 1 == urls.size()) throw;
        } catch (const FileSystemError&) {
            if (i + 1 == urls.size()) throw;
        }
    }
    return std::nullopt;  // not reached: the last candidate's error is thrown
}

}  // namespace korva::delivery
