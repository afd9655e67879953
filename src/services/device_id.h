#pragma once
// The identifier of this installation that every sign-in carries.

#include <filesystem>
#include <string>

namespace korva::services {

// The `device-id` file: under LOCALAPPDATA on Windows, else XDG_CONFIG_HOME, else ~/.config.
std::filesystem::path device_id_path();

// The stored id when it is ASCII text of 16 to 128 characters after trimming; otherwise a new
// one (32 lower-case hex digits of a random UUID) replaces the file atomically.
std::string device_id();

}  // namespace korva::services
