#pragma once
// The VarInt of the game's network protocol: an unsigned integer in groups of seven bits, least
// significant group first, every byte but the last with its high bit set.

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/errors.h"

namespace korva::launch {

inline constexpr std::size_t MAX_VARINT_BYTES = 5;

void append_varint(std::string& out, std::uint32_t value);

// Decodes one VarInt from bytes that `next_byte` hands over one at a time (what it throws at the
// end of the input passes through). Decoded unsigned and wide: five groups give at most 2^35 - 1,
// so a hostile length can never turn negative and slip past a size check. Throws ValueError
// "Некорректный VarInt" when the fifth byte still announces another.
template <class NextByte>
std::uint64_t read_varint(NextByte&& next_byte) {
    std::uint64_t value = 0;
    for (std::size_t position = 0; position < MAX_VARINT_BYTES; ++position) {
        const std::uint8_t byte = next_byte();
        value |= std::uint64_t{byte & 0x7Fu} << (7 * position);
        if ((byte & 0x80) == 0) return value;
    }
    throw ValueError("Некорректный VarInt");
}

}  // namespace korva::launch
