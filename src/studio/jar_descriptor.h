#pragma once
// The text of one descriptor file inside a mod JAR, read with a bound on what the member really
// inflates to rather than on the size its header declares.

#include <zip.h>

#include <cstdint>
#include <optional>
#include <string>

namespace korva::studio {

inline constexpr std::int64_t MAX_DESCRIPTOR_BYTES = 4 * 1024 * 1024;

// True when the archive has a member named exactly `name`.
bool has_member(zip_t* archive, const std::string& name);

// The bytes of member `name`, or nothing when the archive has no such member. Throws ValueError
// "Слишком большие метаданные мода: <jar_name>" once the member inflates past
// MAX_DESCRIPTOR_BYTES, and "Archive cannot be read: <jar_name>" when libzip cannot inflate it.
std::optional<std::string> read_descriptor(zip_t* archive, const std::string& name, const std::string& jar_name);

// ValueError "Некорректные метаданные мода: <jar_name>": a descriptor that does not parse, nests
// too deep or lacks what its loader requires.
[[noreturn]] void malformed_descriptor(const std::string& jar_name);

}  // namespace korva::studio
