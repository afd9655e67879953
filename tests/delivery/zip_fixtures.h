#pragma once
// Pack archives for tests: ordinary ones written with libzip or the zip tool, and ones whose
// central directory lies about its members' sizes, which no honest tool writes.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"
#include "support/zip_archive.h"

namespace korva::delivery::testing_support {

using test::zip_archive;
using test::ZipMembers;

// The archive the zip tool makes of a directory tree (links stored as links).
inline std::string zip_tool_archive(const std::filesystem::path& tree) {
    const std::filesystem::path out = tree.parent_path() / (tree.filename().string() + ".zip");
    const std::string command = "cd '" + tree.string() + "' && zip -q -r --symlinks '" + out.string() + "' .";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("zip failed");
    return test::read_text(out);
}

namespace detail {

inline std::uint32_t crc32(std::string_view bytes) {
    std::uint32_t crc = 0xffffffffu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline void put(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
}

}  // namespace detail

// One stored byte per member, while the central directory declares `declared` bytes for it.
inline std::string lying_archive(const std::vector<std::pair<std::string, std::uint32_t>>& members) {
    std::string local;
    std::string central;
    for (const auto& [name, declared] : members) {
        const std::uint32_t offset = static_cast<std::uint32_t>(local.size());
        const std::string data = "x";
        const std::uint32_t crc = detail::crc32(data);
        auto common = [&, &name = name, &declared = declared](std::string& out) {
            detail::put(out, 20, 2);  // version needed
            detail::put(out, 0, 2);   // flags
            detail::put(out, 0, 2);   // stored
            detail::put(out, 0, 4);   // time and date
            detail::put(out, crc, 4);
            detail::put(out, data.size(), 4);
            detail::put(out, declared, 4);
            detail::put(out, name.size(), 2);
            detail::put(out, 0, 2);  // extra length
        };
        detail::put(local, 0x04034b50, 4);
        common(local);
        local += name + data;
        detail::put(central, 0x02014b50, 4);
        detail::put(central, 20, 2);  // version made by
        common(central);
        detail::put(central, 0, 2);  // comment length
        detail::put(central, 0, 2);  // disk
        detail::put(central, 0, 2);  // internal attributes
        detail::put(central, 0, 4);  // external attributes
        detail::put(central, offset, 4);
        central += name;
    }
    std::string out = local + central;
    detail::put(out, 0x06054b50, 4);
    detail::put(out, 0, 4);  // disks
    detail::put(out, members.size(), 2);
    detail::put(out, members.size(), 2);
    detail::put(out, central.size(), 4);
    detail::put(out, local.size(), 4);
    detail::put(out, 0, 2);  // comment length
    return out;
}

}  // namespace korva::delivery::testing_support
