#include "core/origin.h"

#include <curl/curl.h>

#include <memory>

#include "core/ascii.h"
#include "core/errors.h"

namespace korva::core {

namespace {

constexpr const char* REFUSED = "Only HTTPS without credentials on port 443 is allowed";

struct UrlFree {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlFree>;

bool has_scheme(std::string_view url) {
    std::size_t colon = url.find(':');
    if (colon == 0 || colon == std::string_view::npos) return false;
    for (std::size_t i = 0; i < colon; ++i) {
        char c = url[i];
        bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alpha && (i == 0 || !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))) return false;
    }
    return true;
}

std::string url_part(CURLU* url, CURLUPart part) {
    char* value = nullptr;
    if (curl_url_get(url, part, &value, 0) != CURLUE_OK || !value) return {};
    std::string out(value);
    curl_free(value);
    return out;
}

}  // namespace

Origin origin(std::string_view url) {
    // The authority is read by hand first: the URL parser forgives things the policy must not
    // (an empty user-info "https://@host/" is still a credential).
    std::size_t colon = url.find(':');
    if (colon == std::string_view::npos || ascii_lower(url.substr(0, colon)) != "https" ||
        url.substr(colon, 3) != "://")
        throw ValueError(REFUSED);
    std::string_view rest = url.substr(colon + 3);
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    if (authority.find('@') != std::string_view::npos) throw ValueError(REFUSED);
    if (std::size_t hash = url.find('#'); hash != std::string_view::npos && hash + 1 < url.size())
        throw ValueError(REFUSED);

    std::string_view host = authority;
    std::string_view port;
    if (!authority.empty() && authority.front() == '[') {
        std::size_t close = authority.find(']');
        if (close == std::string_view::npos) throw ValueError("Invalid IPv6 URL");
        host = authority.substr(0, close + 1);
        if (close + 1 < authority.size()) {
            if (authority[close + 1] != ':') throw ValueError(REFUSED);
            port = authority.substr(close + 2);
        }
    } else if (std::size_t c = authority.rfind(':'); c != std::string_view::npos) {
        host = authority.substr(0, c);
        port = authority.substr(c + 1);
    }
    if (host.empty()) throw ValueError(REFUSED);
    if (!port.empty()) {
        long value = 0;
        for (char c : port) {
            if (c < '0' || c > '9')
                throw ValueError("Port could not be cast to integer value as '" + std::string(port) + "'");
            value = value * 10 + (c - '0');
            if (value > 65535) throw ValueError("Port out of range 0-65535");
        }
        if (value != 443) throw ValueError(REFUSED);
    }
    return Origin{"https", ascii_lower(host), 443};
}

Origin host_origin(std::string_view host) {
    return Origin{"https", ascii_lower(host), 443};
}

std::string resolve_url(std::string_view base, std::string_view location) {
    // An absolute or scheme-relative location is returned as it was sent, so the origin check
    // sees exactly what the server asked for; only path-relative ones are joined to the base.
    if (has_scheme(location)) return std::string(location);
    if (location.starts_with("//")) return std::string(base.substr(0, base.find(':') + 1)) + std::string(location);
    UrlHandle url(curl_url());
    if (!url) throw RuntimeError("Out of memory");
    unsigned flags = CURLU_NON_SUPPORT_SCHEME;
    if (curl_url_set(url.get(), CURLUPART_URL, std::string(base).c_str(), flags) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_URL, std::string(location).c_str(), flags) != CURLUE_OK)
        throw ValueError("Invalid redirect location: " + std::string(location));
    return url_part(url.get(), CURLUPART_URL);
}

}  // namespace korva::core
