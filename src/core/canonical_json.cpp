#include "core/canonical_json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "core/encoding.h"
#include "core/errors.h"
#include "core/utf8.h"

namespace korva::core {
namespace {

void append_unit_escape(std::string& out, unsigned unit) {
    const char bytes[] = {static_cast<char>(unit >> 8), static_cast<char>(unit & 0xff)};
    out += "\\u";
    out += hex_encode(std::string_view(bytes, 2));
}

void append_text(std::string& out, std::string_view text) {
    out += '"';
    while (!text.empty()) {
        const std::optional<Utf8Char> next = decode_utf8(text);
        if (!next) throw ValueError("Text is not valid UTF-8");
        text.remove_prefix(next->length);
        const char32_t code = next->code;
        switch (code) {
            case U'"':
                out += "\\\"";
                continue;
            case U'\\':
                out += "\\\\";
                continue;
            case U'\b':
                out += "\\b";
                continue;
            case U'\f':
                out += "\\f";
                continue;
            case U'\n':
                out += "\\n";
                continue;
            case U'\r':
                out += "\\r";
                continue;
            case U'\t':
                out += "\\t";
                continue;
            default:
                break;
        }
        if (code >= 0x20 && code <= 0x7e) {
            out += static_cast<char>(code);
        } else if (code <= 0xffff) {
            append_unit_escape(out, static_cast<unsigned>(code));
        } else {
            const unsigned offset = static_cast<unsigned>(code) - 0x10000;
            append_unit_escape(out, 0xd800 + (offset >> 10));
            append_unit_escape(out, 0xdc00 + (offset & 0x3ff));
        }
    }
    out += '"';
}

// The shortest digits that read back to `value`, placed by the decimal exponent.
void append_fraction(std::string& out, double value) {
    if (!std::isfinite(value)) throw ValueError("NaN and infinities have no canonical form");
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    if (error != std::errc()) throw ValueError("Number has no canonical form");
    const std::string_view scientific(buffer, static_cast<std::size_t>(end - buffer));
    // "-d.ddde+XX": sign, digits without the point, exponent.
    const std::size_t e = scientific.find('e');
    std::string_view mantissa = scientific.substr(0, e);
    const int exponent = std::atoi(std::string(scientific.substr(e + 1)).c_str());
    if (!mantissa.empty() && mantissa[0] == '-') {
        out += '-';
        mantissa.remove_prefix(1);
    }
    std::string digits;
    for (char c : mantissa)
        if (c != '.') digits += c;

    if (exponent >= -4 && exponent < 16) {
        if (exponent < 0) {
            out += "0.";
            out.append(static_cast<std::size_t>(-exponent - 1), '0');
            out += digits;
        } else {
            const auto whole = static_cast<std::size_t>(exponent) + 1;
            if (digits.size() < whole) digits.append(whole - digits.size(), '0');
            out.append(digits, 0, whole);
            out += '.';
            out += digits.size() > whole ? digits.substr(whole) : "0";
        }
        return;
    }
    out += digits[0];
    if (digits.size() > 1) {
        out += '.';
        out.append(digits, 1);
    }
    out += exponent < 0 ? "e-" : "e+";
    const std::string magnitude = std::to_string(std::abs(exponent));
    if (magnitude.size() < 2) out += '0';
    out += magnitude;
}

void append_value(std::string& out, const Json& value) {
    switch (value.type()) {
        case Json::value_t::object: {
            std::vector<const std::pair<const std::string, Json>*> members;
            members.reserve(value.size());
            for (const auto& member : *value.get_ptr<const Json::object_t*>()) members.push_back(&member);
            // UTF-8 byte order is code point order, so comparing bytes sorts by code point.
            std::sort(members.begin(), members.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
            out += '{';
            for (std::size_t i = 0; i < members.size(); ++i) {
                if (i > 0) out += ',';
                append_text(out, members[i]->first);
                out += ':';
                append_value(out, members[i]->second);
            }
            out += '}';
            return;
        }
        case Json::value_t::array: {
            out += '[';
            bool first = true;
            for (const Json& item : value) {
                if (!first) out += ',';
                first = false;
                append_value(out, item);
            }
            out += ']';
            return;
        }
        case Json::value_t::string:
            append_text(out, value.get_ref<const std::string&>());
            return;
        case Json::value_t::boolean:
            out += value.get<bool>() ? "true" : "false";
            return;
        case Json::value_t::null:
            out += "null";
            return;
        case Json::value_t::number_integer:
            out += std::to_string(value.get<std::int64_t>());
            return;
        case Json::value_t::number_unsigned:
            out += std::to_string(value.get<std::uint64_t>());
            return;
        case Json::value_t::number_float:
            append_fraction(out, value.get<double>());
            return;
        default:
            throw ValueError("Value has no canonical form");
    }
}

}  // namespace

std::string canonical_json(const Json& value) {
    std::string out;
    append_value(out, value);
    return out;
}

}  // namespace korva::core
