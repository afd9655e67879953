#include "core/encoding.h"

#include <algorithm>
#include <cstdint>

#include "core/errors.h"

namespace korva::core {
namespace {

constexpr char BASE64_ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char HEX_DIGITS[] = "0123456789abcdef";

int base64_value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

[[noreturn]] void bad_base64() {
    throw ValueError("Invalid Base64");
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t count = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            group <<= 8;
            if (k < count) group |= static_cast<unsigned char>(bytes[i + k]);
        }
        for (std::size_t k = 0; k < 4; ++k) {
            text += k <= count ? BASE64_ALPHABET[(group >> (18 - 6 * k)) & 63] : '=';
        }
    }
    return text;
}

std::string base64_decode(std::string_view text) {
    if (text.size() % 4 != 0) bad_base64();
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        const std::size_t symbols = last ? 4 - padding : 4;
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            int value = 0;
            if (k < symbols) {
                value = base64_value(text[i + k]);
                if (value < 0) bad_base64();
            }
            group = (group << 6) | static_cast<std::uint32_t>(value);
        }
        // With padding the last symbol carries bits that no byte uses; they must be zero, or
        // several texts would decode to the same bytes.
        const std::size_t count = symbols - 1;
        if (count < 3 && (group & ((1u << (8 * (3 - count))) - 1)) != 0) bad_base64();
        for (std::size_t k = 0; k < count; ++k) bytes += static_cast<char>((group >> (16 - 8 * k)) & 0xff);
    }
    return bytes;
}

std::string hex_encode(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size() * 2);
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        text += HEX_DIGITS[byte >> 4];
        text += HEX_DIGITS[byte & 15];
    }
    return text;
}

std::string hex_decode(std::string_view text) {
    if (text.size() % 2 != 0) throw ValueError("Invalid hexadecimal text");
    std::string bytes;
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = hex_value(text[i]);
        const int low = hex_value(text[i + 1]);
        if (high < 0 || low < 0) throw ValueError("Invalid hexadecimal text");
        bytes += static_cast<char>(high << 4 | low);
    }
    return bytes;
}

bool is_lower_hex(std::string_view text, std::size_t bytes) {
    return text.size() == 2 * bytes && std::all_of(text.begin(), text.end(), [](char c) { return hex_value(c) >= 0; });
}

}  // namespace korva::core
