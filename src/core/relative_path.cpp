#include "core/relative_path.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "core/ascii.h"
#include "core/errors.h"

namespace korva::core {

namespace {

constexpr std::string_view INVALID = "Invalid relative path";
constexpr std::string_view AMBIGUOUS = "Invalid or ambiguous Windows path";

bool is_device_name(std::string_view component) {
    // The device name is what stands before the first dot: "nul.tar.gz" names NUL.
    std::string stem = ascii_lower(component.substr(0, component.find('.')));
    static constexpr std::array<std::string_view, 4> plain = {"con", "prn", "aux", "nul"};
    if (std::find(plain.begin(), plain.end(), stem) != plain.end()) return true;
    for (std::string_view prefix : {std::string_view("com"), std::string_view("lpt")}) {
        if (stem.size() < 4 || stem.compare(0, 3, prefix) != 0) continue;
        std::string_view rest = std::string_view(stem).substr(3);
        if (rest.size() == 1 && rest[0] >= '1' && rest[0] <= '9') return true;
        // Superscript one, two and three (U+00B9, U+00B2, U+00B3) in UTF-8.
        if (rest == "\xC2\xB9" || rest == "\xC2\xB2" || rest == "\xC2\xB3") return true;
    }
    return false;
}

bool component_ok(std::string_view c) {
    if (c.empty() || c == "." || c == "..") return false;
    if (c.back() == ' ' || c.back() == '.') return false;
    for (unsigned char ch : c) {
        if (ch < 32) return false;
        switch (ch) {
            case '<':
            case '>':
            case ':':
            case '"':
            case '|':
            case '?':
            case '*':
                return false;
            default:
                break;
        }
    }
    return !is_device_name(c);
}

}  // namespace

std::vector<std::string> relative_parts(std::string_view value) {
    if (value.empty() || value.find('\\') != std::string_view::npos || !is_valid_utf8(value))
        throw ValueError(std::string(INVALID));
    if (value.front() == '/') throw ValueError(std::string(AMBIGUOUS));
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t slash = value.find('/', start);
        std::string_view part = value.substr(start, slash == std::string_view::npos ? value.npos : slash - start);
        if (!component_ok(part)) throw ValueError(std::string(AMBIGUOUS));
        parts.emplace_back(part);
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return parts;
}

bool is_safe_component(std::string_view value) {
    try {
        return relative_parts(value).size() == 1;
    } catch (const ValueError&) {
        return false;
    }
}

}  // namespace korva::core
