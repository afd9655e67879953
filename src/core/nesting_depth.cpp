#include "core/nesting_depth.h"

#include <cstddef>
#include <vector>

namespace korva::core {
namespace {

// The position just past the string that opens at `start`. JSON knows only "..." with escapes;
// TOML adds '...' without escapes and the multi-line forms """...""" and '''...''', whose closing
// run may carry up to two more quotes of the content.
std::size_t skip_string(std::string_view text, std::size_t start, bool toml) {
    const char quote = text[start];
    const bool escapes = quote == '"';
    const std::string_view triple = quote == '"' ? "\"\"\"" : "'''";
    if (toml && text.substr(start, 3) == triple) {
        std::size_t i = start + 3;
        while (i < text.size()) {
            if (escapes && text[i] == '\\') {
                i += 2;
            } else if (text.substr(i, 3) == triple) {
                i += 3;
                for (int extra = 0; extra < 2 && i < text.size() && text[i] == quote; ++extra) ++i;
                return i;
            } else {
                ++i;
            }
        }
        return text.size();
    }
    std::size_t i = start + 1;
    while (i < text.size()) {
        if (escapes && text[i] == '\\')
            i += 2;
        else if (text[i] == quote)
            return i + 1;
        else if (toml && text[i] == '\n')
            return i;
        else
            ++i;
    }
    return text.size();
}

}  // namespace

bool nests_deeper_than(std::string_view text, int limit, TextSyntax syntax) {
    const bool toml = syntax == TextSyntax::toml;
    std::vector<char> open;  // brackets not yet closed, innermost last
    bool in_key = toml;      // TOML: reading a key, where each dot opens one more table
    int key_parts = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"' || (toml && c == '\'')) {
            i = skip_string(text, i, toml);
            continue;
        }
        if (toml && c == '#') {
            i = text.find('\n', i);
            if (i == std::string_view::npos) break;
            continue;
        }
        if (c == '[' || c == '{') {
            open.push_back(c);
            if (c == '{') {
                in_key = toml;
                key_parts = 0;
            }
        } else if (c == ']' || c == '}') {
            if (!open.empty()) open.pop_back();
        } else if (toml) {
            const bool key_starts = (c == '\n' && open.empty()) || (c == ',' && !open.empty() && open.back() == '{');
            if (key_starts) {
                in_key = true;
                key_parts = 0;
            } else if (c == '=')
                in_key = false;
            else if (c == '.' && in_key)
                ++key_parts;
        }
        if (static_cast<int>(open.size()) + key_parts > limit) return true;
        ++i;
    }
    return false;
}

}  // namespace korva::core
