#pragma once
// The Unicode full case-folding mappings, sorted by code point (generated data, see
// generate_case_folding.py). Code points that are not listed fold to themselves.

#include <cstddef>

namespace korva::core::detail {

struct CaseFoldEntry {
    char32_t code;
    char32_t folded[3];  // unused trailing units are zero
};

extern const CaseFoldEntry CASE_FOLDING_TABLE[];
extern const std::size_t CASE_FOLDING_TABLE_SIZE;

}  // namespace korva::core::detail
