/*
 * Equality and member lookup for the NBT value types. Compounds compare member by member in stored
 * order, so two compounds holding the same members in a different order are unequal.
 */
#include "launch/nbt.h"

#include <algorithm>

namespace korva::launch::nbt {

// Written out here rather than defaulted: clang 14 crashes instantiating the defaulted
// comparisons of these mutually recursive types.
bool Tag::operator==(const Tag& other) const {
    return value == other.value;
}

bool List::operator==(const List& other) const {
    return item_id == other.item_id && items == other.items;
}

bool Compound::operator==(const Compound& other) const {
    return members == other.members;
}

const Tag* Compound::find(std::string_view name) const {
    const auto found = std::find_if(members.begin(), members.end(), [&](const Member& m) { return m.name == name; });
    return found == members.end() ? nullptr : &found->value;
}

void Compound::set(std::string_view name, Tag value) {
    // A linear scan that stops at the first match; later members with the same name are left as
    // they are.
    const auto found = std::find_if(members.begin(), members.end(), [&](const Member& m) { return m.name == name; });
    if (found != members.end())
        found->value = std::move(value);
    else
        members.push_back(Member{std::string(name), std::move(value)});
}

const std::string* string_value(const Tag* tag) {
    // get_if yields null when the tag holds any other alternative, and a null tag gives null too.
    return tag ? std::get_if<std::string>(&tag->value) : nullptr;
}

}  // namespace korva::launch::nbt
