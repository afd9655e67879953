#pragma once
// Reading and writing whole NBT files. The input is hostile until proven otherwise: every length
// is checked against the bytes that remain before anything is allocated for it, nesting and the
// number of values are capped, and compressed input is inflated within a fixed size.

#include <cstddef>
#include <string>
#include <string_view>

#include "launch/nbt.h"

namespace korva::launch::nbt {

// Deepest nesting of compounds and lists accepted, the root compound being level 1.
inline constexpr std::size_t MAX_DEPTH = 512;
// Most values (tags of any kind, array elements not counted) one file may hold in memory.
inline constexpr std::size_t MAX_VALUES = 1 << 18;
// Largest file, and largest decompressed content, that is read.
inline constexpr std::size_t MAX_FILE_BYTES = 32 * 1024 * 1024;

// The root compound of a file: gzip-compressed when it starts with 1F 8B, otherwise plain; one
// named root tag whose name is skipped; bytes after the root are ignored. Throws DecodeError:
// "Повреждённый servers.dat" for data that ends early or announces more than it holds,
// "Неизвестный NBT-тег: {tag}", "Корневой NBT-тег не Compound", and English texts for bad
// compression, bad text and the caps above.
Compound read_file(std::string_view bytes);

// The uncompressed file of a root compound, with an empty root name: 0A 00 00, then the
// payload. Throws ValueError "Неизвестный NBT-тег: {tag}" for a non-empty list without a
// defined item tag, and for other values the format cannot hold (list items of another kind,
// text longer than 65535 bytes, text that is not UTF-8).
std::string write_file(const Compound& root);

}  // namespace korva::launch::nbt
