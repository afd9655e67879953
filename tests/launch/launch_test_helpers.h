#pragma once
// Shared by the launch tests: the servers.dat fixtures that Java wrote at build time, byte
// strings spelled out in hexadecimal-friendly form, and a membership test for argument lists.

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace korva::launch::test_helpers {

// The bytes of a fixture written by tests/launch/fixtures/NbtFixtures.java.
inline std::string fixture(const std::string& name) {
    return korva::test::read_text(std::filesystem::path(KORVA_NBT_FIXTURE_DIR) / name);
}

// Bytes from small integers, for hand-made protocol and NBT fragments.
inline std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int value : values) out += static_cast<char>(value);
    return out;
}

// Whether `value` is one of `list`'s items (an argument of a command line, a library path).
inline bool contains(const std::vector<std::string>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace korva::launch::test_helpers
