#pragma once
// What a world entry of the signed catalogue may hold. A signature only says who wrote the
// catalogue, not that every entry is sane, so each entry is checked before any page shows it
// or any code opens one of its links.

#include <cstddef>

#include "core/json.h"

namespace korva::services {

// The longest world id; ids are one path component of a-z, 0-9, "-" and "_".
inline constexpr std::size_t MAX_WORLD_ID_CHARS = 64;
// The longest text anywhere in an entry, keys included, in characters.
inline constexpr std::size_t MAX_CATALOGUE_TEXT_CHARS = 4000;

// Checks one world entry: an object whose "id" is a safe id, every text within
// MAX_CATALOGUE_TEXT_CHARS, and every link an HTTPS URL the origin policy accepts (without
// whitespace, control characters or backslashes). A link is a member whose key ends in "url" in
// any case (null or "" stand for none) and any text that starts with "http:" or "https:" in any case.
// Throws ValueError "Invalid catalogue payload".
void validate_catalogue_world(const core::Json& world);

}  // namespace korva::services
