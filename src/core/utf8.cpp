#include "core/utf8.h"

#include <cstdint>

namespace korva::core {

std::optional<Utf8Char> decode_utf8(std::string_view text) {
    auto lead = static_cast<std::uint8_t>(text[0]);
    if (lead < 0x80) return Utf8Char{lead, 1};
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
    return Utf8Char{code, length};
}

bool is_valid_utf8(std::string_view text) {
    while (!text.empty()) {
        std::optional<Utf8Char> next = decode_utf8(text);
        if (!next) return false;
        text.remove_prefix(next->length);
    }
    return true;
}

std::size_t character_count(std::string_view text) {
    std::size_t count = 0;
    while (!text.empty()) {
        const std::optional<Utf8Char> next = decode_utf8(text);
        text.remove_prefix(next ? next->length : 1);
        ++count;
    }
    return count;
}

void append_utf8(std::string& out, char32_t code) {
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

}  // namespace korva::core
