#pragma once
// ZIP archives for fixtures, written by libzip.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace korva::test {

// Members as (name, bytes), in archive order.
using ZipMembers = std::vector<std::pair<std::string, std::string>>;

// The archive's bytes, every member stored under exactly the given name, in the given order.
std::string zip_archive(const ZipMembers& members);

// The archive with the uncompressed size recorded for the member named `name`, in its local
// header and in the central directory, overwritten with `size`.
std::string with_declared_size(std::string archive, const std::string& name, std::uint32_t size);

// The archive with member `name` marked as a symbolic link (Unix file type in its external
// attributes).
std::string with_link_member(const std::string& archive, const std::string& name);

}  // namespace korva::test
