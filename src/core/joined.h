#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korva::core {

// The parts in order with `separator` between each two.
inline std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (const std::string& part : parts) {
        if (&part != &parts.front()) out += separator;
        out += part;
    }
    return out;
}

}  // namespace korva::core
