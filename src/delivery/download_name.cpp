/*
 * Derives a saved file name from a download address: the scheme and host are cut away, the query
 * and fragment dropped, and the last path component percent-decoded. Decoding happens after the
 * split, so an encoded slash such as "%2F" appears only in the decoded name, where the check
 * refuses it.
 */
#include "delivery/download_name.h"

#include "core/errors.h"
#include "core/relative_path.h"

namespace korva::delivery {

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "%XX" escapes decoded; a "%" not followed by two hex digits stays as it is.
std::string percent_decoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The "i + 2 < size" test needs two characters after the '%'. For "a%41" (size 4, '%' at
        // 1), 3 < 4 holds and gives "aA"; a trailing "%4" is kept as it is.
        if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
            // Two hex digits make one byte: "%2F" gives 2*16+15 = 47, a '/'.
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

std::string download_file_name(std::string_view url) {
    std::string_view path = url;
    if (const std::size_t scheme = path.find("://"); scheme != std::string_view::npos) {
        path.remove_prefix(scheme + 3);
        const std::size_t slash = path.find('/');
        // An address with a scheme but no slash after the host gets an empty path, so the name is
        // empty and refused.
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash);
    }
    path = path.substr(0, path.find_first_of("?#"));
    // With no slash, rfind gives npos, and npos + 1 wraps to 0, so the whole path is taken.
    const std::string name = percent_decoded(path.substr(path.rfind('/') + 1));
    if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\:") != std::string::npos ||
        !core::is_safe_component(name))
        throw ValueError(std::string(UNSAFE_DOWNLOAD_NAME));
    return name;
}

}  // namespace korva::delivery
