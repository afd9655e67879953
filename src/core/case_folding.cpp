#include "core/case_folding.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "core/case_folding_table.h"
#include "core/utf8.h"

namespace korva::core {

namespace {

void append_folded(char32_t code, std::string& out) {
    const detail::CaseFoldEntry* begin = detail::CASE_FOLDING_TABLE;
    const detail::CaseFoldEntry* end = begin + detail::CASE_FOLDING_TABLE_SIZE;
    const detail::CaseFoldEntry* found =
        std::lower_bound(begin, end, code, [](const detail::CaseFoldEntry& e, char32_t c) { return e.code < c; });
    if (found == end || found->code != code) {
        append_utf8(out, code);
        return;
    }
    for (char32_t unit : found->folded) {
        if (unit == 0) break;
        append_utf8(out, unit);
    }
}

}  // namespace

std::string case_fold(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    while (!utf8.empty()) {
        std::optional<Utf8Char> decoded = decode_utf8(utf8);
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
