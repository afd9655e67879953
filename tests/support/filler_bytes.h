#pragma once
// Bytes that do not compress, the same for the same seed: to give the files of a fixture or a
// benchmark the size of real ones without storing them.

#include <cstddef>
#include <cstdint>
#include <string>

namespace korva::test {

inline std::string filler_bytes(std::size_t size, std::size_t seed) {
    std::string bytes(size, '\0');
    std::uint64_t state = 0x9e3779b97f4a7c15ull * (seed + 1);
    for (char& c : bytes) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        c = static_cast<char>(state);
    }
    return bytes;
}

}  // namespace korva::test
