#include "core/process.h"

#include <algorithm>

#include "core/errors.h"

namespace korva::core {

namespace {

using Clock = std::chrono::steady_clock;

std::chrono::milliseconds left_until(Clock::time_point deadline) {
    return std::max(std::chrono::milliseconds(0),
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
}

TimeoutError timed_out(const std::vector<std::string>& args, std::chrono::milliseconds timeout) {
    return TimeoutError(args.front() + " did not finish within " + std::to_string(timeout.count()) + " ms");
}

}  // namespace

int Process::wait() {
    while (true) {
        if (std::optional<int> code = wait_for(std::chrono::hours(1))) return *code;
    }
}

RunResult run_captured(const std::vector<std::string>& args, std::chrono::milliseconds timeout, ProcessOptions options,
                       std::size_t max_bytes) {
    options.output = Output::pipe;
    options.separate_error_output = true;
    options.output_file.clear();
    Clock::time_point deadline = Clock::now() + timeout;
    Process process = Process::start(args, options);
    try {
        CapturedOutput captured;
        try {
            captured = process.read_output(left_until(deadline), max_bytes);
        } catch (const TimeoutError&) {
            throw timed_out(args, timeout);
        }
        std::optional<int> code = process.wait_for(left_until(deadline));
        if (!code) throw timed_out(args, timeout);
        return RunResult{*code, std::move(captured.output), std::move(captured.errors), captured.truncated};
    } catch (...) {
        // A probe that overran (or whose pipes failed) must not linger: stop its whole tree and
        // collect it before reporting. The first failure is the one worth telling.
        try {
            process.kill_tree();
            process.wait();
        } catch (...) {
        }
        throw;
    }
}

}  // namespace korva::core
