#pragma once
// How deep a JSON or TOML document nests, judged from its text before any parser sees it.
// Parsers and the values they build recurse once per level, so a document nested without end
// would exhaust the stack.

#include <string_view>

namespace korva::core {

enum class TextSyntax { json, toml };

// True when the arrays, objects and tables of `text` nest deeper than `limit`. Brackets inside
// strings (and, for TOML, inside comments) do not count; for TOML every part of a dotted key or
// table header counts as one level, since each one opens a table. Reads the text once.
bool nests_deeper_than(std::string_view text, int limit, TextSyntax syntax);

}  // namespace korva::core
