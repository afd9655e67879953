#pragma once
// Child processes the launcher starts for itself: the game, Java probes, the update helper,
// the file manager. A child gets exactly the arguments it is given (no shell ever parses
// them), only the standard streams of ours (every other descriptor or handle stays behind),
// and its own process group (a job object on Windows), so stopping it also stops whatever
// it started. Children are always reaped: none is left behind as a zombie.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korva::core {

// Where a child's standard output and error output go. Its standard input is always the null
// device: nothing the launcher starts is interactive.
enum class Output {
    discard,  // the null device
    inherit,  // the launcher's own standard output and error output
    file,     // appended to ProcessOptions::output_file, which is created when missing
    pipe,     // read by the launcher through Process::read_output
};

struct ProcessOptions {
    // The child's working directory; empty keeps the launcher's.
    std::filesystem::path working_directory;
    // The child's environment: the launcher's own (or an empty one with `clear_environment`),
    // then `environment` set on top of it, then `remove_environment` taken out.
    bool clear_environment = false;
    std::map<std::string, std::string> environment;
    std::vector<std::string> remove_environment;
    Output output = Output::discard;
    std::filesystem::path output_file;
    // With Output::pipe: error output gets a pipe of its own instead of sharing standard output's.
    bool separate_error_output = false;
    // Windows: no console window flashes up (CREATE_NO_WINDOW, and SW_HIDE through
    // STARTF_USESHOWWINDOW). Every non-interactive child is started so. No effect elsewhere.
    bool hidden = true;
    // Windows: further process creation flags. Ignored elsewhere.
    std::uint32_t windows_creation_flags = 0;

    bool operator==(const ProcessOptions&) const = default;
};

// What a child wrote to its pipes, each stream cut at the byte limit it was read with.
struct CapturedOutput {
    std::string output;
    std::string errors;  // empty unless error output had its own pipe
    bool truncated = false;

    bool operator==(const CapturedOutput&) const = default;
};

struct RunResult {
    int exit_code = 0;
    std::string output;
    std::string errors;
    bool truncated = false;

    bool operator==(const RunResult&) const = default;
};

// The most a short probe's stream is kept in memory; the rest is read and dropped so the child
// never blocks on a full pipe.
inline constexpr std::size_t MAX_CAPTURED_BYTES = 1024 * 1024;

// A started child. wait_for, wait, kill_tree and pid may be called from several threads at once
// (one worker waits for the game while another stops it); read_output from one thread at a time.
// Destroying a Process neither waits for nor stops the child: a child still running is handed to
// a background reaper.
class Process {
public:
    // Starts `args[0]` with the arguments `args` and the launcher's environment as it is now (it
    // changes only during start-up, before any worker runs). A program name without a directory
    // is looked up on the launcher's own PATH alone (on Windows too, never in the launcher's own
    // folder or working directory, with ".exe" added to a name without an extension); a relative
    // program path is taken from the launcher's working directory, not the child's. Throws
    // ValueError for an empty argument list, a NUL character in an argument or the environment,
    // file output without a file, or on Windows a batch file (cmd.exe would read its arguments
    // as commands) or text that is not UTF-8; FileSystemError when the program, the working
    // directory or the output file cannot be used.
    static Process start(const std::vector<std::string>& args, const ProcessOptions& options = {});

    Process(Process&&) noexcept;
    Process& operator=(Process&&) noexcept;
    ~Process();

    std::int64_t pid() const;

    // The exit code once the child has ended, or nothing when it still runs after `timeout`.
    // A child ended by a signal reports the negated signal number (-9 after kill_tree on POSIX);
    // on Windows a child stopped by kill_tree or terminate reports 1.
    std::optional<int> wait_for(std::chrono::milliseconds timeout);
    int wait();

    // Kills the child and every process it started that is still in its process group (its job
    // on Windows). A child that has already been waited for is not touched: its group id may
    // belong to someone else by now. Call wait_for or wait afterwards to collect the exit code.
    void kill_tree();
    // Asks the child alone to end (SIGTERM), so it can finish what it is writing; a child that
    // has already been waited for is not touched. Windows has no such request for a program
    // without a console window: there it is kill_tree.
    void terminate();

    // Reads the child's pipes (Output::pipe) until the child and everything that shares its
    // pipes have closed them, keeping at most `max_bytes` of each stream. Throws TimeoutError
    // when the pipes are still open after `timeout`; the child keeps running.
    CapturedOutput read_output(std::chrono::milliseconds timeout, std::size_t max_bytes = MAX_CAPTURED_BYTES);

    struct Impl;

private:
    explicit Process(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Runs a short probe to its end with both streams piped and kept apart, and answers its exit
// code and output. When it has not finished within `timeout`, its whole tree is killed and
// reaped and TimeoutError is thrown. The options' output settings are replaced.
RunResult run_captured(const std::vector<std::string>& args, std::chrono::milliseconds timeout,
                       ProcessOptions options = {}, std::size_t max_bytes = MAX_CAPTURED_BYTES);

}  // namespace korva::core
