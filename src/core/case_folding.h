#pragma once
// Unicode full case folding, the comparison Windows-minded users expect of file names: two
// names that fold to the same text must not coexist in one managed tree ("STRASSE" and "straße"
// fold alike, which a per-character lower-casing misses).

#include <string>
#include <string_view>

namespace korva::core {

// The full case folding of UTF-8 text, as UTF-8. Bytes that are not valid UTF-8 are kept as they
// are, so the function is total; callers compare texts that already passed relative_parts.
std::string case_fold(std::string_view utf8);

}  // namespace korva::core
