/*
 * Turns the raw bytes of a JSON document into UTF-8 text. detect picks the encoding from a
 * byte-order mark or, without one, from where zero bytes fall in the first bytes, and strips the
 * mark from the view it is given. json_text_from_bytes then hands the rest to a UTF-16 or UTF-32
 * decoder, which rejects malformed units and re-encodes each code point through append_utf8, or
 * checks UTF-8 as it stands. Every failure goes through bad, which throws ValueError naming the
 * encoding.
 */
#include "core/text_encoding.h"

#include <cstdint>

#include "core/errors.h"
#include "core/utf8.h"

namespace korva::core {

namespace {

enum class Encoding { utf8, utf16_le, utf16_be, utf32_le, utf32_be };

std::uint8_t byte_at(std::string_view b, std::size_t i) {
    return static_cast<std::uint8_t>(b[i]);
}

bool starts_with(std::string_view b, std::initializer_list<std::uint8_t> prefix) {
    if (b.size() < prefix.size()) return false;
    std::size_t i = 0;
    for (std::uint8_t p : prefix)
        if (byte_at(b, i++) != p) return false;
    return true;
}

// Detects the encoding and strips a byte-order mark.
Encoding detect(std::string_view& b) {
    // The UTF-32 marks are tested first because FF FE 00 00 also begins with the UTF-16
    // little-endian mark FF FE; in the other order a UTF-32 LE document would be read as UTF-16
    // LE.
    if (starts_with(b, {0x00, 0x00, 0xFE, 0xFF})) return b.remove_prefix(4), Encoding::utf32_be;
    if (starts_with(b, {0xFF, 0xFE, 0x00, 0x00})) return b.remove_prefix(4), Encoding::utf32_le;
    if (starts_with(b, {0xFE, 0xFF})) return b.remove_prefix(2), Encoding::utf16_be;
    if (starts_with(b, {0xFF, 0xFE})) return b.remove_prefix(2), Encoding::utf16_le;
    if (starts_with(b, {0xEF, 0xBB, 0xBF})) return b.remove_prefix(3), Encoding::utf8;
    // Without a mark, the first character is taken as ASCII, and its zero bytes show the width:
    // "{" is 00 7B in UTF-16 BE and 00 00 00 7B in UTF-32 BE. In little-endian, 7B 00 22 00 has a
    // nonzero byte 2 or 3 and is UTF-16, while 7B 00 00 00 is UTF-32.
    if (b.size() >= 4) {
        if (!byte_at(b, 0)) return byte_at(b, 1) ? Encoding::utf16_be : Encoding::utf32_be;
        if (!byte_at(b, 1)) return byte_at(b, 2) || byte_at(b, 3) ? Encoding::utf16_le : Encoding::utf32_le;
    } else if (b.size() == 2) {
        if (!byte_at(b, 0)) return Encoding::utf16_be;
        if (!byte_at(b, 1)) return Encoding::utf16_le;
    }
    return Encoding::utf8;
}

[[noreturn]] void bad(const char* encoding) {
    throw ValueError(std::string("Document is not valid ") + encoding + " text");
}

std::string from_utf16(std::string_view b, bool big) {
    // An odd length cannot be whole 16-bit units.
    if (b.size() % 2) bad("UTF-16");
    std::string out;
    out.reserve(b.size());
    auto unit = [&](std::size_t i) -> char32_t {
        return big ? (byte_at(b, i) << 8) | byte_at(b, i + 1) : byte_at(b, i) | (byte_at(b, i + 1) << 8);
    };
    for (std::size_t i = 0; i < b.size(); i += 2) {
        char32_t u = unit(i);
        if (u >= 0xD800 && u <= 0xDBFF) {
            // A high surrogate needs four bytes from i: with i = 0 and size 2, 3 >= 2 rejects it,
            // while size 4 leaves room for the low unit.
            if (i + 3 >= b.size()) bad("UTF-16");
            char32_t low = unit(i + 2);
            if (low < 0xDC00 || low > 0xDFFF) bad("UTF-16");
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra i += 2 skips the
            // low unit that was consumed.
            u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            bad("UTF-16");
        }
        append_utf8(out, u);
    }
    return out;
}

std::string from_utf32(std::string_view b, bool big) {
    if (b.size() % 4) bad("UTF-32");
    std::string out;
    out.reserve(b.size());
    for (std::size_t i = 0; i < b.size(); i += 4) {
        // The top byte is widened to char32_t before the shift by 24, since a byte of 0x80 or more
        // shifted as int would overflow.
        char32_t u = big ? (char32_t(byte_at(b, i)) << 24) | (byte_at(b, i + 1) << 16) | (byte_at(b, i + 2) << 8) |
                               byte_at(b, i + 3)
                         : byte_at(b, i) | (byte_at(b, i + 1) << 8) | (byte_at(b, i + 2) << 16) |
                               (char32_t(byte_at(b, i + 3)) << 24);
        // Code points above U+10FFFF and surrogate values are not Unicode scalar values and cannot
        // be encoded as UTF-8.
        if (u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) bad("UTF-32");
        append_utf8(out, u);
    }
    return out;
}

}  // namespace

std::string json_text_from_bytes(std::string_view bytes) {
    // detect takes `bytes` by reference, so a UTF-8 mark is already gone when the bytes are
    // validated and returned below.
    switch (detect(bytes)) {
        case Encoding::utf16_le:
            return from_utf16(bytes, false);
        case Encoding::utf16_be:
            return from_utf16(bytes, true);
        case Encoding::utf32_le:
            return from_utf32(bytes, false);
        case Encoding::utf32_be:
            return from_utf32(bytes, true);
        case Encoding::utf8:
            break;
    }
    if (!is_valid_utf8(bytes)) bad("UTF-8");
    return std::string(bytes);
}

}  // namespace korva::core
