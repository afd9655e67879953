#pragma once
// Process environment access in one place, so every reader and writer agrees on its rules.

#include <optional>
#include <string>
#include <string_view>

namespace korva::core {

// The value of an environment variable, or nothing when it is unset.
std::optional<std::string> env(std::string_view name);
void set_env(std::string_view name, std::string_view value);
void unset_env(std::string_view name);

}  // namespace korva::core
