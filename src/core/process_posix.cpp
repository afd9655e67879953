// POSIX branch of core/process.h: posix_spawn into a new process group, so no code of ours runs
// in the child between fork and exec, and kill(-group) reaches everything the child started.
#ifndef _WIN32

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <mutex>
#include <thread>
#include <tuple>
#include <utility>

#include "core/errors.h"
#include "core/file_handle.h"
#include "core/log.h"
#include "core/process.h"
#include "core/process_shared.h"

extern char** environ;

namespace korva::core {

namespace {

using Clock = std::chrono::steady_clock;

// A launcher started with a standard stream closed hands out 0, 1 or 2 for our own descriptors;
// the child's stream set-up would then overwrite them before using them. Keep ours above.
FileHandle above_stdio(FileHandle fd, const std::string& what) {
    if (fd.get() > STDERR_FILENO) return fd;
    int moved = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (moved < 0) throw FileSystemError::from_errno(errno, what);
    return FileHandle(moved);
}

FileHandle open_checked(const std::filesystem::path& path, int flags, const std::string& what) {
    int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0) throw FileSystemError::from_errno(errno, what + " " + path.string());
    return above_stdio(FileHandle(fd), what + " " + path.string());
}

// Read end first, write end second; both close-on-exec, so no other child started at the same
// moment inherits them. macOS has no pipe2; there every spawn of ours closes all but the standard
// streams anyway (POSIX_SPAWN_CLOEXEC_DEFAULT), and the flag is set right after.
std::pair<FileHandle, FileHandle> make_pipe() {
    int ends[2];
#ifdef __APPLE__
    bool made =
        ::pipe(ends) == 0 && ::fcntl(ends[0], F_SETFD, FD_CLOEXEC) == 0 && ::fcntl(ends[1], F_SETFD, FD_CLOEXEC) == 0;
#else
    bool made = ::pipe2(ends, O_CLOEXEC) == 0;
#endif
    if (!made) throw FileSystemError::from_errno(errno, "Cannot create a pipe");
    FileHandle read_end(ends[0]);
    FileHandle write_end(ends[1]);
    read_end = above_stdio(std::move(read_end), "Cannot create a pipe");
    write_end = above_stdio(std::move(write_end), "Cannot create a pipe");
    return {std::move(read_end), std::move(write_end)};
}

void check_spawn_setup(int rc) {
    if (rc != 0) throw FileSystemError::from_errno(rc, "Cannot prepare a child process");
}

class FileActions {
public:
    FileActions() { check_spawn_setup(::posix_spawn_file_actions_init(&actions_)); }
    ~FileActions() { ::posix_spawn_file_actions_destroy(&actions_); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

    void open(int fd, const char* path, int flags) {
        check_spawn_setup(::posix_spawn_file_actions_addopen(&actions_, fd, path, flags, 0));
    }
    void dup2(int from, int to) { check_spawn_setup(::posix_spawn_file_actions_adddup2(&actions_, from, to)); }
    void inherit([[maybe_unused]] int fd) {
#ifdef __APPLE__
        check_spawn_setup(::posix_spawn_file_actions_addinherit_np(&actions_, fd));
#endif
    }
    void change_directory(int directory) {
        check_spawn_setup(::posix_spawn_file_actions_addfchdir_np(&actions_, directory));
    }
    // Closes every descriptor above the standard streams in the child, ours or any library's that
    // forgot close-on-exec. macOS gets the same from POSIX_SPAWN_CLOEXEC_DEFAULT instead.
    void close_the_rest() {
#ifndef __APPLE__
        check_spawn_setup(::posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1));
#endif
    }

private:
    posix_spawn_file_actions_t actions_;
};

class SpawnAttributes {
public:
    SpawnAttributes() {
        check_spawn_setup(::posix_spawnattr_init(&attributes_));
        short flags = POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
#ifdef __APPLE__
        flags |= POSIX_SPAWN_CLOEXEC_DEFAULT;
#endif
        check_spawn_setup(::posix_spawnattr_setflags(&attributes_, flags));
        // Group 0: the child leads a new group whose id is its own pid.
        check_spawn_setup(::posix_spawnattr_setpgroup(&attributes_, 0));
        // The launcher (or a library in it) may block or ignore signals such as SIGPIPE; the
        // child starts with none blocked and every disposition at its default.
        sigset_t signals;
        sigemptyset(&signals);
        check_spawn_setup(::posix_spawnattr_setsigmask(&attributes_, &signals));
        sigfillset(&signals);
        check_spawn_setup(::posix_spawnattr_setsigdefault(&attributes_, &signals));
    }
    ~SpawnAttributes() {
        ::posix_spawnattr_destroy(&attributes_);
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    const posix_spawnattr_t* get() const {
        return &attributes_;
    }

private:
    posix_spawnattr_t attributes_;
};

std::vector<char*> pointers_to(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

std::vector<std::string> our_environment() {
    std::vector<std::string> entries;
    for (char** entry = environ; entry && *entry; ++entry) entries.emplace_back(*entry);
    return entries;
}

// A descriptor that becomes readable when the child ends, so a wait sleeps exactly as long as
// needed; -1 where the system has none (the wait then polls).
int open_exit_notifier([[maybe_unused]] pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));  // always close-on-exec
#else
    return -1;
#endif
}

int exit_code_of(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return -WTERMSIG(status);
    return -1;
}

int poll_milliseconds(Clock::duration left) {
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return static_cast<int>(std::clamp<decltype(ms)>(ms, 0, INT_MAX));
}

// Waits for a child nobody waits for any more, so it does not stay behind as a zombie.
void hand_to_reaper(pid_t pid) {
    try {
        std::thread([pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::exception& e) {
        log_line("Cannot reap child process " + std::to_string(pid) + ": " + e.what());
    }
}

}  // namespace

struct Process::Impl {
    pid_t pid = -1;
    FileHandle exit_notifier;
    FileHandle output;
    FileHandle errors;
    std::mutex mutex;  // guards reaped and exit_code, and orders kill against reaping
    bool reaped = false;
    int exit_code = 0;

    // Collects the child if it has ended. The caller holds `mutex`.
    bool try_reap() {
        int status = 0;
        pid_t result;
        do {
            result = ::waitpid(pid, &status, WNOHANG);
        } while (result < 0 && errno == EINTR);
        if (result < 0) throw FileSystemError::from_errno(errno, "Cannot wait for process " + std::to_string(pid));
        if (result == 0) return false;
        reaped = true;
        exit_code = exit_code_of(status);
        return true;
    }

    void sleep_until_exit(Clock::duration left) {
        if (exit_notifier.valid()) {
            pollfd entry{exit_notifier.get(), POLLIN, 0};
            ::poll(&entry, 1, poll_milliseconds(left));  // an interruption only shortens the nap
        } else {
            std::this_thread::sleep_for(std::min<Clock::duration>(left, std::chrono::milliseconds(20)));
        }
    }
};

Process::Process(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Process::Process(Process&&) noexcept = default;

Process& Process::operator=(Process&& other) noexcept {
    if (this != &other) {
        Process old(std::move(impl_));
        impl_ = std::move(other.impl_);
    }
    return *this;
}

Process::~Process() {
    if (impl_ && !impl_->reaped) hand_to_reaper(impl_->pid);
}

std::int64_t Process::pid() const {
    return impl_->pid;
}

Process Process::start(const std::vector<std::string>& args, const ProcessOptions& options) {
    validate_process_request(args, options);
    std::vector<std::string> arguments = args;
    std::vector<std::string> environment = child_environment(our_environment(), options, false);
    std::vector<char*> argv = pointers_to(arguments);
    std::vector<char*> envp = pointers_to(environment);

    FileActions actions;
    actions.open(STDIN_FILENO, "/dev/null", O_RDONLY);
    FileHandle file, output_read, output_write, errors_read, errors_write;
    switch (options.output) {
        case Output::discard:
            actions.open(STDOUT_FILENO, "/dev/null", O_WRONLY);
            actions.dup2(STDOUT_FILENO, STDERR_FILENO);
            break;
        case Output::inherit:
            actions.inherit(STDOUT_FILENO);
            actions.inherit(STDERR_FILENO);
            break;
        case Output::file:
            file = open_checked(options.output_file, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW, "Cannot open");
            actions.dup2(file.get(), STDOUT_FILENO);
            actions.dup2(file.get(), STDERR_FILENO);
            break;
        case Output::pipe:
            std::tie(output_read, output_write) = make_pipe();
            actions.dup2(output_write.get(), STDOUT_FILENO);
            if (options.separate_error_output) {
                std::tie(errors_read, errors_write) = make_pipe();
                actions.dup2(errors_write.get(), STDERR_FILENO);
            } else {
                actions.dup2(output_write.get(), STDERR_FILENO);
            }
            break;
    }
    FileHandle directory;
    if (!options.working_directory.empty()) {
        directory = open_checked(options.working_directory, O_RDONLY | O_DIRECTORY, "Cannot use working directory");
        actions.change_directory(directory.get());
    }
    actions.close_the_rest();
    SpawnAttributes attributes;

    pid_t pid = -1;
    const std::string& program = args.front();
    int rc;
    if (program.find('/') == std::string::npos) {
        rc = ::posix_spawnp(&pid, program.c_str(), actions.get(), attributes.get(), argv.data(), envp.data());
    } else {
        std::string path = std::filesystem::absolute(program).string();
        rc = ::posix_spawn(&pid, path.c_str(), actions.get(), attributes.get(), argv.data(), envp.data());
    }
    if (rc != 0) throw FileSystemError::from_errno(rc, "Cannot start " + program);

    auto impl = std::make_unique<Impl>();
    impl->pid = pid;
    impl->exit_notifier = FileHandle(open_exit_notifier(pid));
    impl->output = std::move(output_read);
    impl->errors = std::move(errors_read);
    return Process(std::move(impl));
}

std::optional<int> Process::wait_for(std::chrono::milliseconds timeout) {
    Clock::time_point deadline = Clock::now() + timeout;
    while (true) {
        {
            std::lock_guard lock(impl_->mutex);
            if (impl_->reaped || impl_->try_reap()) return impl_->exit_code;
        }
        Clock::duration left = deadline - Clock::now();
        if (left <= Clock::duration::zero()) return std::nullopt;
        impl_->sleep_until_exit(left);
    }
}

void Process::kill_tree() {
    // Under the mutex, so the child cannot be reaped (and its pid handed out again) between the
    // check and the kill.
    std::lock_guard lock(impl_->mutex);
    if (impl_->reaped) return;
    // The child itself too, in case it moved to a group of its own.
    for (pid_t target : {-impl_->pid, impl_->pid}) {
        if (::kill(target, SIGKILL) != 0 && errno != ESRCH)
            throw FileSystemError::from_errno(errno, "Cannot stop process " + std::to_string(impl_->pid));
    }
}

void Process::terminate() {
    std::lock_guard lock(impl_->mutex);
    if (impl_->reaped) return;
    if (::kill(impl_->pid, SIGTERM) != 0 && errno != ESRCH)
        throw FileSystemError::from_errno(errno, "Cannot stop process " + std::to_string(impl_->pid));
}

CapturedOutput Process::read_output(std::chrono::milliseconds timeout, std::size_t max_bytes) {
    Clock::time_point deadline = Clock::now() + timeout;
    CapturedOutput captured;
    struct Stream {
        FileHandle* file;
        std::string* text;
    };
    std::vector<Stream> streams;
    if (impl_->output.valid()) streams.push_back({&impl_->output, &captured.output});
    if (impl_->errors.valid()) streams.push_back({&impl_->errors, &captured.errors});
    char buffer[65536];
    while (!streams.empty()) {
        Clock::duration left = deadline - Clock::now();
        if (left <= Clock::duration::zero())
            throw TimeoutError("Output of process " + std::to_string(impl_->pid) + " still open after " +
                               std::to_string(timeout.count()) + " ms");
        pollfd entries[2];
        for (std::size_t i = 0; i < streams.size(); ++i) entries[i] = {streams[i].file->get(), POLLIN, 0};
        int ready = ::poll(entries, streams.size(), poll_milliseconds(left));
        if (ready < 0 && errno != EINTR) throw FileSystemError::from_errno(errno, "Cannot read process output");
        if (ready <= 0) continue;
        for (std::size_t i = streams.size(); i-- > 0;) {
            if (entries[i].revents == 0) continue;
            ssize_t n = ::read(streams[i].file->get(), buffer, sizeof buffer);
            if (n < 0) {
                if (errno == EINTR || errno == EAGAIN) continue;
                throw FileSystemError::from_errno(errno, "Cannot read process output");
            }
            if (n == 0) {
                streams[i].file->reset();
                streams.erase(streams.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
            append_bounded(*streams[i].text, std::string_view(buffer, static_cast<std::size_t>(n)), max_bytes,
                           captured.truncated);
        }
    }
    return captured;
}

}  // namespace korva::core

#endif  // _WIN32
