#include "launch/modified_utf8.h"

#include <cstdint>

#include "core/errors.h"
#include "core/utf8.h"

namespace korva::launch {

namespace {

constexpr char16_t HIGH_FIRST = 0xD800;
constexpr char16_t LOW_FIRST = 0xDC00;
constexpr char16_t LOW_LAST = 0xDFFF;

bool is_high_surrogate(char32_t unit) {
    return unit >= HIGH_FIRST && unit < LOW_FIRST;
}
bool is_low_surrogate(char32_t unit) {
    return unit >= LOW_FIRST && unit <= LOW_LAST;
}

std::uint8_t byte_at(std::string_view bytes, std::size_t index) {
    return static_cast<std::uint8_t>(bytes[index]);
}

bool continuations(std::string_view bytes, std::size_t start, std::size_t count) {
    if (start + count > bytes.size()) return false;
    for (std::size_t i = start; i < start + count; ++i)
        if ((byte_at(bytes, i) & 0xC0) != 0x80) return false;
    return true;
}

// Three bytes for any 16-bit unit, surrogate halves included: append_utf8 refuses nothing, and
// this is the one place where a lone half is meant to be written.
void append_unit(std::string& out, char32_t unit) {
    core::append_utf8(out, unit);
}

struct Unit {
    char32_t value;
    std::size_t length;
};

// One unit in the forms Java's readUTF accepts (one, two or three bytes, overlong forms
// included), or a whole code point in plain UTF-8's four-byte form.
std::optional<Unit> next_unit(std::string_view bytes, std::size_t at) {
    const std::uint8_t lead = byte_at(bytes, at);
    if (lead < 0x80) return Unit{lead, 1};
    if ((lead & 0xE0) == 0xC0) {
        if (!continuations(bytes, at + 1, 1)) return std::nullopt;
        return Unit{char32_t(lead & 0x1F) << 6 | (byte_at(bytes, at + 1) & 0x3F), 2};
    }
    if ((lead & 0xF0) == 0xE0) {
        if (!continuations(bytes, at + 1, 2)) return std::nullopt;
        return Unit{char32_t(lead & 0x0F) << 12 | char32_t(byte_at(bytes, at + 1) & 0x3F) << 6 |
                        (byte_at(bytes, at + 2) & 0x3F),
                    3};
    }
    if ((lead & 0xF8) == 0xF0) {
        const std::optional<core::Utf8Char> plain = core::decode_utf8(bytes.substr(at));
        if (!plain) return std::nullopt;
        return Unit{plain->code, plain->length};
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> decode_modified_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    char32_t pending_high = 0;
    auto settle_pending = [&] {
        if (pending_high) append_unit(out, pending_high);
        pending_high = 0;
    };
    for (std::size_t at = 0; at < bytes.size();) {
        const std::optional<Unit> unit = next_unit(bytes, at);
        if (!unit) return std::nullopt;
        at += unit->length;
        if (is_high_surrogate(unit->value)) {
            settle_pending();
            pending_high = unit->value;
        } else if (is_low_surrogate(unit->value) && pending_high) {
            core::append_utf8(out, 0x10000 + ((pending_high - HIGH_FIRST) << 10) + (unit->value - LOW_FIRST));
            pending_high = 0;
        } else {
            settle_pending();
            append_unit(out, unit->value);
        }
    }
    settle_pending();
    return out;
}

std::string encode_modified_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 2);
    for (std::size_t at = 0; at < text.size();) {
        const std::uint8_t lead = byte_at(text, at);
        if (lead == 0) {
            out += "\xC0\x80";
            ++at;
            continue;
        }
        // A lone surrogate half in its three-byte form (ED A0..BF xx) is what
        // decode_modified_utf8 keeps, and goes back out as it came in.
        if (lead == 0xED && continuations(text, at + 1, 2) && (byte_at(text, at + 1) & 0x20)) {
            out.append(text.substr(at, 3));
            at += 3;
            continue;
        }
        const std::optional<core::Utf8Char> next = core::decode_utf8(text.substr(at));
        if (!next) throw ValueError("Text is not valid UTF-8");
        if (next->code >= 0x10000) {
            const char32_t offset = next->code - 0x10000;
            append_unit(out, HIGH_FIRST + (offset >> 10));
            append_unit(out, LOW_FIRST + (offset & 0x3FF));
        } else {
            out.append(text.substr(at, next->length));
        }
        at += next->length;
    }
    return out;
}

}  // namespace korva::launch
