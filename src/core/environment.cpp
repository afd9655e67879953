#include "core/environment.h"

#include <cstdlib>
#include <string>

namespace korva::core {

std::optional<std::string> env(std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    if (!value) return std::nullopt;
    return std::string(value);
}

void set_env(std::string_view name, std::string_view value) {
#ifdef _WIN32
    _putenv_s(std::string(name).c_str(), std::string(value).c_str());
#else
    ::setenv(std::string(name).c_str(), std::string(value).c_str(), 1);
#endif
}

void unset_env(std::string_view name) {
#ifdef _WIN32
    _putenv_s(std::string(name).c_str(), "");
#else
    ::unsetenv(std::string(name).c_str());
#endif
}

}  // namespace korva::core
