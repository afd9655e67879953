#include "core/fault_point.h"

#ifdef KORVA_TEST_HOOKS

#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>

namespace korva::core {

namespace {

struct Arming {
    std::string name;
    int occurrence = 1;
    int hits = 0;
};

std::mutex guard;
std::optional<Arming> armed;
bool environment_read = false;

Arming from_environment(std::string_view text) {
    Arming arming;
    const std::size_t mark = text.rfind('#');
    arming.name = std::string(text.substr(0, mark));
    if (mark != std::string_view::npos) arming.occurrence = std::atoi(std::string(text.substr(mark + 1)).c_str());
    return arming;
}

}  // namespace

void arm_fault_point(std::string_view name, int occurrence) {
    const std::lock_guard lock(guard);
    environment_read = true;
    armed = Arming{std::string(name), occurrence, 0};
}

void fault_point(std::string_view name) {
    const std::lock_guard lock(guard);
    if (!environment_read) {
        environment_read = true;
        if (const char* text = std::getenv("KORVA_FAULT_POINT"); text && *text) armed = from_environment(text);
    }
    if (!armed || armed->name != name) return;
    if (++armed->hits == armed->occurrence) std::_Exit(FAULT_EXIT_STATUS);
}

}  // namespace korva::core

#endif
