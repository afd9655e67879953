#pragma once
// URL origins as the HTTPS policy sees them: only plain HTTPS on port 443, no credentials.

#include <compare>
#include <string>
#include <string_view>

namespace korva::core {

struct Origin {
    std::string scheme;  // always "https"
    std::string host;    // lower case
    int port = 443;      // always 443

    auto operator<=>(const Origin&) const = default;
};

// The origin of a URL. Throws ValueError "Only HTTPS without credentials on port 443 is allowed"
// for another scheme, a missing host, any user-info (even an empty one), a non-empty fragment
// or a port other than 443; a port that is not a number or out of range throws the parser's
// ValueError.
Origin origin(std::string_view url);

// The origin of a bare host name.
Origin host_origin(std::string_view host);

// Resolves a Location value (absolute or relative) against the URL it was received for.
// Throws ValueError when the result is not a URL.
std::string resolve_url(std::string_view base, std::string_view location);

}  // namespace korva::core
