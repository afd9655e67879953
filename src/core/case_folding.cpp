#include "core/case_folding.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "core/case_folding_table.h"

namespace korva::core {

namespace {

struct Decoded {
    char32_t code;
    std::size_t length;
};

// One UTF-8 sequence at the start of `text`, or nothing when it is not a valid one.
std::optional<Decoded> decode(std::string_view text) {
    auto lead = static_cast<std::uint8_t>(text[0]);
    if (lead < 0x80) return Decoded{lead, 1};
    std::size_t length = (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
    if (length == 0 || length > text.size()) return std::nullopt;
    char32_t code = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        auto unit = static_cast<std::uint8_t>(text[i]);
        if ((unit & 0xC0) != 0x80) return std::nullopt;
        code = (code << 6) | (unit & 0x3F);
    }
    static constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
    return Decoded{code, length};
}

void encode(char32_t code, std::string& out) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

void append_folded(char32_t code, std::string& out) {
    const detail::CaseFoldEntry* begin = detail::CASE_FOLDING_TABLE;
    const detail::CaseFoldEntry* end = begin + detail::CASE_FOLDING_TABLE_SIZE;
    const detail::CaseFoldEntry* found =
        std::lower_bound(begin, end, code, [](const detail::CaseFoldEntry& e, char32_t c) { return e.code < c; });
    if (found == end || found->code != code) {
        encode(code, out);
        return;
    }
    for (char32_t unit : found->folded) {
        if (unit == 0) break;
        encode(unit, out);
    }
}

}  // namespace

std::string case_fold(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    while (!utf8.empty()) {
        std::optional<Decoded> decoded = decode(utf8);
        if (!decoded) {
            out += utf8.front();
            utf8.remove_prefix(1);
            continue;
        }
        append_folded(decoded->code, out);
        utf8.remove_prefix(decoded->length);
    }
    return out;
}

}  // namespace korva::core
