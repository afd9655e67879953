/*
 * Appends a value as a VarInt: 300 gives 0xAC, 0x02, and 127 gives one byte.
 */
#include "launch/varint.h"

namespace korva::launch {

void append_varint(std::string& out, std::uint32_t value) {
    while (value >= 0x80) {
        out += static_cast<char>((value & 0x7F) | 0x80);
        value >>= 7;
    }
    out += static_cast<char>(value);
}

}  // namespace korva::launch
