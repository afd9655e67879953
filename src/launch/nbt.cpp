#include "launch/nbt.h"

#include <algorithm>

namespace korva::launch::nbt {

const Tag* Compound::find(std::string_view name) const {
    const auto found = std::find_if(members.begin(), members.end(), [&](const Member& m) { return m.name == name; });
    return found == members.end() ? nullptr : &found->value;
}

void Compound::set(std::string_view name, Tag value) {
    const auto found = std::find_if(members.begin(), members.end(), [&](const Member& m) { return m.name == name; });
    if (found != members.end())
        found->value = std::move(value);
    else
        members.push_back(Member{std::string(name), std::move(value)});
}

const std::string* string_value(const Tag* tag) {
    return tag ? std::get_if<std::string>(&tag->value) : nullptr;
}

}  // namespace korva::launch::nbt
