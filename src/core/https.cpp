#include "core/https.h"

#include <algorithm>
#include <chrono>

#include "core/curl_transfer.h"
#include "core/errors.h"

namespace korva::core {

namespace {

constexpr const char* UNTRUSTED = "Redirect to an untrusted origin is forbidden";

bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto low = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
               return low(x) == low(y);
           });
}

bool is_followed(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// What arrives of an error's body within ERROR_BODY_BUDGET: the status is what the caller acts
// on (a fallback host, a retry), so a body that trickles in must not hold that up.
std::string read_error_body(CurlTransfer& transfer) {
    std::string body;
    char block[16384];
    transfer.set_deadline(std::chrono::steady_clock::now() + ERROR_BODY_BUDGET);
    try {
        while (body.size() < MAX_ERROR_BODY_BYTES) {
            std::size_t n = transfer.read_some(block, std::min(sizeof block, MAX_ERROR_BODY_BYTES - body.size()));
            if (n == 0) break;
            body.append(block, n);
        }
    } catch (const Error&) {
        // A body cut short is still worth showing.
    }
    return body;
}

}  // namespace

std::optional<std::string> HttpRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (same_name(key, name)) return value;
    return std::nullopt;
}

HttpResponse::HttpResponse(std::unique_ptr<CurlTransfer> transfer, std::string final_url)
    : transfer_(std::move(transfer)), final_url_(std::move(final_url)) {}

HttpResponse::~HttpResponse() = default;

int HttpResponse::status() const {
    return transfer_ ? transfer_->status() : 0;
}

std::string HttpResponse::reason() const {
    return transfer_ ? transfer_->reason() : std::string();
}

const ResponseHeaders& HttpResponse::headers() const {
    static const ResponseHeaders none;
    return transfer_ ? transfer_->headers() : none;
}

std::optional<std::string> HttpResponse::header(std::string_view name) const {
    for (const auto& [key, value] : headers())
        if (same_name(key, name)) return value;
    return std::nullopt;
}

std::size_t HttpResponse::read_some(char* buffer, std::size_t capacity) {
    if (!transfer_) throw ValueError("Response is closed");
    return transfer_->read_some(buffer, capacity);
}

void HttpResponse::close() {
    transfer_.reset();
}

OriginRedirects::OriginRedirects(std::set<Origin> allowed) : allowed_(std::move(allowed)) {}

void OriginRedirects::validate(std::string_view url) const {
    if (!allowed_.contains(origin(url))) throw ValueError(UNTRUSTED);
}

std::optional<HttpRequest> OriginRedirects::redirect_request(const HttpRequest& request, int status,
                                                             std::string_view new_url) const {
    validate(new_url);
    if (!is_followed(status)) return std::nullopt;
    HttpRequest next = request;
    next.url = std::string(new_url);
    bool becomes_get = status == 303 || ((status == 301 || status == 302) && request.method == "POST");
    if (becomes_get && request.method != "HEAD") {
        next.method = "GET";
        next.body.reset();
        std::erase_if(next.headers, [](const auto& header) {
            return same_name(header.first, "content-type") || same_name(header.first, "content-length");
        });
    }
    return next;
}

bool carries_secret(const HttpRequest& request) {
    for (const char* name : {"authorization", "proxy-authorization", "cookie", "x-api-key"})
        if (request.header(name)) return true;
    return false;
}

std::unique_ptr<HttpResponse> open_https(const HttpRequest& request, double timeout_seconds,
                                         const std::optional<std::vector<std::string>>& allowed_hosts,
                                         const TransportOptions& transport) {
    Origin initial = origin(request.url);
    std::set<Origin> allowed;
    if (carries_secret(request)) {
        allowed = {initial};
    } else if (allowed_hosts) {
        for (const std::string& host : *allowed_hosts) allowed.insert(host_origin(host));
    } else {
        allowed = {initial};
    }
    OriginRedirects policy(std::move(allowed));
    policy.validate(request.url);

    HttpRequest current = request;
    for (int hop = 0;; ++hop) {
        auto transfer = std::make_unique<CurlTransfer>(current, timeout_seconds, transport);
        transfer->wait_for_headers();
        const int status = transfer->status();
        if (status < 200 || status > 299) {
            const ResponseHeaders& headers = transfer->headers();
            if (const auto location = headers.find("location"); is_followed(status) && location != headers.end()) {
                // The next hop is checked before anything, headers included, is sent to it.
                std::string next_url = resolve_url(current.url, location->second);
                std::optional<HttpRequest> next = policy.redirect_request(current, status, next_url);
                transfer.reset();
                if (hop + 1 > MAX_REDIRECTS)
                    throw HttpError(status, "HTTP Error " + std::to_string(status) + ": too many redirects");
                current = std::move(*next);
                continue;
            }
            std::string body = read_error_body(*transfer);
            std::string message = "HTTP Error " + std::to_string(status);
            if (!transfer->reason().empty()) message += ": " + transfer->reason();
            ResponseHeaders kept = headers;
            transfer.reset();
            throw HttpError(status, message, std::move(kept), std::move(body));
        }
        auto response = std::make_unique<HttpResponse>(std::move(transfer), current.url);
        try {
            policy.validate(response->final_url());
        } catch (...) {
            response->close();
            throw;
        }
        return response;
    }
}

}  // namespace korva::core
