/*
 * Builds the parts of service URLs. checked_service_base strips trailing slashes from a base, runs
 * it past core::origin and rejects any query or fragment. Two predicates vet raw service paths and
 * single identifiers. Two encoders share percent_encoded and differ only in how they write a
 * space.
 */
#include "services/service_urls.h"

#include <algorithm>

#include "core/errors.h"
#include "core/origin.h"

namespace korva::services {

namespace {

constexpr std::size_t MAX_SEGMENT_BYTES = 128;

bool is_control(unsigned char byte) {
    return byte < 0x20 || byte == 0x7f;
}

bool is_unreserved(unsigned char byte) {
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
           byte == '-' || byte == '.' || byte == '_' || byte == '~';
}

// Works byte by byte, so a multi-byte character becomes one "%XX" per byte. For example, "/"
// (0x2F) becomes "%2F" from DIGITS[2] and DIGITS[15], and a space becomes "%20" in a path but "+"
// in a form value.
std::string percent_encoded(std::string_view text, bool space_as_plus) {
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (is_unreserved(byte)) {
            out += c;
        } else if (space_as_plus && c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += DIGITS[byte >> 4];
            out += DIGITS[byte & 15];
        }
    }
    return out;
}

}  // namespace

std::string checked_service_base(std::string base, const std::string& error) {
    while (!base.empty() && base.back() == '/') base.pop_back();
    // Only the throw matters here; the returned origin is discarded.
    core::origin(base);
    if (base.find_first_of("?#") != std::string::npos) throw ValueError(error);
    return base;
}

bool is_plain_service_path(std::string_view path) {
    if (path.empty() || path[0] != '/' || path.substr(0, 2) == "//") return false;
    return std::none_of(path.begin(), path.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return c == '\\' || c == ' ' || is_control(byte);
    });
}

bool is_safe_segment(std::string_view text) {
    // The size limit counts bytes, not characters.
    if (text.empty() || text.size() > MAX_SEGMENT_BYTES || text == "." || text == "..") return false;
    return std::none_of(text.begin(), text.end(), [](char c) {
        return c == '/' || c == '\\' || c == '?' || c == '#' || is_control(static_cast<unsigned char>(c));
    });
}

std::string path_segment(std::string_view text) {
    return percent_encoded(text, false);
}

std::string form_value(std::string_view text) {
    return percent_encoded(text, true);
}

}  // namespace korva::services
