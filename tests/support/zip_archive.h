#pragma once
// ZIP archives for fixtures, written by libzip.

#include <string>
#include <utility>
#include <vector>

namespace korva::test {

// Members as (name, bytes), in archive order.
using ZipMembers = std::vector<std::pair<std::string, std::string>>;

// The archive's bytes, every member stored under exactly the given name, in the given order.
std::string zip_archive(const ZipMembers& members);

}  // namespace korva::test
