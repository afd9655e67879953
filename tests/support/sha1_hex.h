#pragma once
// The SHA-1 digests that game and CurseForge metadata carry, for fixtures that publish files.

#include <string>
#include <string_view>

#include "core/hasher.h"

namespace korva::test {

// The lower-case hexadecimal SHA-1 of bytes.
inline std::string sha1_hex(std::string_view bytes) {
    core::Hasher hasher(core::Hasher::Algorithm::sha1);
    hasher.update(bytes);
    return hasher.hex_digest();
}

}  // namespace korva::test
