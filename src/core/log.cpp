#include "core/log.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace korva::core {

void log_line(std::string_view text) {
    static std::mutex mutex;
    std::string line = "korva: " + std::string(text) + "\n";
    std::lock_guard lock(mutex);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace korva::core
