#pragma once
// Wall-clock timing shared by the benchmarks: our own code and the baseline commands they run
// beside it are measured the same way.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace korva::bench {

using Clock = std::chrono::steady_clock;

inline double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs a shell command (a baseline tool such as curl) and answers its wall time in seconds.
inline double timed_shell(const std::string& command) {
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", command.c_str());
    return seconds_since(start);
}

}  // namespace korva::bench
