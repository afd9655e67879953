#include "launch/launch_log.h"

#include "core/log.h"

namespace korva::launch {

void write_log(const LaunchLog& log, std::string_view line) {
    if (log)
        log(line);
    else
        core::log_line(line);
}

}  // namespace korva::launch
