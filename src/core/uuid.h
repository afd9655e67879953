#pragma once
// The text form of a UUID: 16 bytes with the version and the RFC 4122 variant set, written as
// lower-case hexadecimal in groups of 8-4-4-4-12 digits.

#include <array>
#include <string>

namespace korva::core {

std::string uuid_text(std::array<unsigned char, 16> bytes, int version);

// A fresh version-4 UUID from the cryptographic random source. Throws RuntimeError when that
// source fails.
std::string random_uuid();

}  // namespace korva::core
