#pragma once
// Wall-clock timing shared by the benchmarks: our own code and the baseline commands they run
// beside it are measured the same way, on files already in the page cache, and the median of
// the runs is reported.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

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

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A path quoted for the shell commands of the baselines.
inline std::string quoted(const std::filesystem::path& path) {
    return "'" + path.string() + "'";
}

// Reads every file below `folder` once, so the timed runs find them in the page cache.
inline void warm(const std::filesystem::path& folder) {
    std::vector<char> buffer(1024 * 1024);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        const int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
        while (fd >= 0 && ::read(fd, buffer.data(), buffer.size()) > 0) {
        }
        if (fd >= 0) ::close(fd);
    }
}

}  // namespace korva::bench
