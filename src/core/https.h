#pragma once
// The only way the launcher opens a network request: HTTPS on 443 to the origins the caller
// names, every redirect hop checked before anything is sent to it, certificates always checked.

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/byte_stream.h"
#include "core/origin.h"
#include "core/transport_options.h"

namespace korva::core {

class CurlTransfer;

struct HttpRequest {
    std::string url;
    std::string method = "GET";
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::string> body;

    std::optional<std::string> header(std::string_view name) const;
};

// Header names are kept in lower case.
using ResponseHeaders = std::multimap<std::string, std::string>;

// An open response. Its body is read in blocks through read_some, on the thread that opened it;
// each blocking read is bounded by the request's time-out.
class HttpResponse : public ByteSource {
public:
    HttpResponse(std::unique_ptr<CurlTransfer> transfer, std::string final_url);
    ~HttpResponse() override;
    HttpResponse(const HttpResponse&) = delete;
    HttpResponse& operator=(const HttpResponse&) = delete;

    int status() const;
    std::string reason() const;
    const ResponseHeaders& headers() const;
    std::optional<std::string> header(std::string_view name) const;
    const std::string& final_url() const { return final_url_; }

    std::size_t read_some(char* buffer, std::size_t capacity) override;
    void close();

private:
    std::unique_ptr<CurlTransfer> transfer_;
    std::string final_url_;
};

// The redirect policy of one request: every hop must stay within the allowed origins.
class OriginRedirects {
public:
    explicit OriginRedirects(std::set<Origin> allowed);

    // Throws ValueError "Redirect to an untrusted origin is forbidden" (or origin()'s error).
    void validate(std::string_view url) const;

    // The request to send for a redirect answer, after the new URL passed validate(); nothing
    // when the status is not one that is followed. 303, and 301/302 after a POST, turn into a
    // GET without a body; 307 and 308 repeat the method and body.
    std::optional<HttpRequest> redirect_request(const HttpRequest& request, int status, std::string_view new_url) const;

    const std::set<Origin>& allowed() const { return allowed_; }

private:
    std::set<Origin> allowed_;
};

// Headers that carry a secret: a request with any of them never leaves its first origin.
bool carries_secret(const HttpRequest& request);

inline constexpr int MAX_REDIRECTS = 10;
inline constexpr std::size_t MAX_ERROR_BODY_BYTES = 65536;
// The whole time an error's body may take to arrive; what came by then is kept.
inline constexpr auto ERROR_BODY_BUDGET = std::chrono::seconds(3);

// Opens the request and follows redirects within the allowed origins: without `allowed_hosts`
// only the request's own origin, with them exactly those hosts; a request carrying a secret
// header keeps to its own origin whatever is listed. A final status outside 200-299 throws
// HttpError with status, headers and a body bounded in size (MAX_ERROR_BODY_BYTES) and in time
// (ERROR_BODY_BUDGET); connection and TLS failures throw
// UrlError; a connect or read that waits longer than `timeout_seconds` throws TimeoutError.
std::unique_ptr<HttpResponse> open_https(const HttpRequest& request, double timeout_seconds,
                                         const std::optional<std::vector<std::string>>& allowed_hosts = std::nullopt,
                                         const TransportOptions& transport = {});

}  // namespace korva::core
