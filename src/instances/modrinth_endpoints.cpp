/*
 * Validates Modrinth ids before they become request path segments, and form-encodes query names
 * and values.
 */
#include "instances/modrinth_endpoints.h"

#include "instances/provider_error.h"

namespace korva::instances {

namespace {

bool plain_char(char c) {
    // Plain range comparisons, independent of locale; any byte above 127 falls outside them.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

void check_modrinth_id(std::string_view id) {
    // ".." is refused even though single dots pass, so an id such as "a..b" is rejected while
    // "fabric.api" is accepted.
    bool plain = !id.empty() && id.size() <= MODRINTH_ID_LIMIT && id.find("..") == std::string_view::npos;
    for (char c : id) plain = plain && (plain_char(c) || c == '-' || c == '_' || c == '.');
    if (!plain) throw ProviderError("Некорректный идентификатор Modrinth");
}

std::string form_encoded(std::string_view value) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    for (char c : value) {
        if (plain_char(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += c;
        } else if (c == ' ') {
            out += '+';
        } else {
            // Cast to unsigned so a byte above 127 gives two hex digits: 0xD0 becomes "%D0", and
            // "/" (0x2F) becomes "%2F".
            const auto byte = static_cast<unsigned char>(c);
            out += '%';
            out += HEX[byte >> 4];
            out += HEX[byte & 0x0F];
        }
    }
    return out;
}

}  // namespace korva::instances
