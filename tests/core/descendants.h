#pragma once
// Helpers for tests that follow processes which outlive their parent (a grandchild left behind
// by a killed child, a child of a crashed lock holder).

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

namespace korva::test {

// Orphaned descendants of this test process are re-parented to it instead of to init, so a test
// can collect them and see how they ended. Each test case runs in its own process, so this
// never outlives the test.
inline void adopt_orphans() {
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
}

// The wait status of a child (or an adopted orphan) once it has ended, or nothing when it is
// still running after `timeout`.
inline std::optional<int> reap(pid_t pid, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
}

// True while the process exists and has not ended (a zombie has ended).
inline bool running(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return false;
    std::size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

// The pid a shell child wrote with `echo $! > file` or `echo $$ > file`, waiting up to `timeout`
// for the complete line; 0 when it never came.
inline pid_t read_pid_file(const std::filesystem::path& file, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
        std::ifstream in(file);
        std::string line;
        if (std::getline(in, line) && in.good() && !line.empty()) return static_cast<pid_t>(std::stol(line));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < deadline);
    return 0;
}

}  // namespace korva::test
