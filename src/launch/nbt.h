#pragma once
// The game's NBT values in memory. Every tag type is kept with its exact kind and, in a compound,
// in the order of the file, so that the parts of a game file the launcher does not interpret
// survive a rewrite unchanged.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/errors.h"

namespace korva::launch::nbt {

// Tag ids as the file spells them.
inline constexpr std::uint8_t TAG_END = 0;
inline constexpr std::uint8_t TAG_BYTE = 1;
inline constexpr std::uint8_t TAG_SHORT = 2;
inline constexpr std::uint8_t TAG_INT = 3;
inline constexpr std::uint8_t TAG_LONG = 4;
inline constexpr std::uint8_t TAG_FLOAT = 5;
inline constexpr std::uint8_t TAG_DOUBLE = 6;
inline constexpr std::uint8_t TAG_BYTE_ARRAY = 7;
inline constexpr std::uint8_t TAG_STRING = 8;
inline constexpr std::uint8_t TAG_LIST = 9;
inline constexpr std::uint8_t TAG_COMPOUND = 10;
inline constexpr std::uint8_t TAG_INT_ARRAY = 11;
inline constexpr std::uint8_t TAG_LONG_ARRAY = 12;

// True for the ids that carry a payload (byte through long array).
constexpr bool is_value_tag(std::uint8_t id) {
    return id >= TAG_BYTE && id <= TAG_LONG_ARRAY;
}

// Every failure to decode NBT: short data, an undefined tag, hostile sizes, bad text, bad
// compression. Callers tell a damaged file from an operating-system failure by this type.
class DecodeError : public ValueError {
public:
    using ValueError::ValueError;
};

struct Tag;
struct Member;

using ByteArray = std::vector<std::int8_t>;
using IntArray = std::vector<std::int32_t>;
using LongArray = std::vector<std::int64_t>;

struct List {
    // The item tag id as read; an empty list may carry any id (the game writes TAG_END).
    std::uint8_t item_id = TAG_END;
    std::vector<Tag> items;

    bool operator==(const List&) const;
};

struct Compound {
    std::vector<Member> members;

    // The value of the first member with this name, or null.
    const Tag* find(std::string_view name) const;
    // Replaces the value of the member with this name in its place, or appends the member.
    void set(std::string_view name, Tag value);

    bool operator==(const Compound&) const;
};

struct Tag {
    // Alternative i holds the payload of tag id i + 1.
    using Value = std::variant<std::int8_t, std::int16_t, std::int32_t, std::int64_t, float, double, ByteArray,
                               std::string, List, Compound, IntArray, LongArray>;
    Value value;

    std::uint8_t id() const { return static_cast<std::uint8_t>(value.index() + 1); }

    bool operator==(const Tag&) const;
};

struct Member {
    std::string name;
    Tag value;

    bool operator==(const Member&) const = default;
};

// The text of a string tag, or null for any other kind.
const std::string* string_value(const Tag* tag);

}  // namespace korva::launch::nbt
