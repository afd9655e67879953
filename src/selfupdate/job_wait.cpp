// Waiting for the launcher that started the update job to exit. Windows waits on the process
// handle; Linux on a process descriptor (pidfd), and a system without one looks for the process
// five times a second.

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "core/errors.h"
#include "selfupdate/job.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#endif

namespace korva::selfupdate {

namespace {

constexpr const char* CANNOT_WAIT = "Не удалось дождаться завершения лаунчера";
constexpr const char* STILL_RUNNING = "Лаунчер не завершился; обновление не применено";

#ifndef _WIN32

// Signal 0 only tests for the process. Success or EPERM means it is alive, ESRCH means it is gone,
// and any other errno throws.
bool process_gone(std::int64_t pid) {
    if (::kill(static_cast<pid_t>(pid), 0) == 0) return false;
    if (errno == ESRCH) return true;
    if (errno == EPERM) return false;  // alive, owned by someone else
    throw FileSystemError::from_errno(errno, CANNOT_WAIT);
}

// Checks before each sleep, so a process that is already gone returns without waiting. Once the
// deadline has passed, a live process throws TimeoutError.
void poll_until_gone(std::int64_t pid, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!process_gone(pid)) {
        if (std::chrono::steady_clock::now() >= deadline) throw TimeoutError(STILL_RUNNING);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

#endif

}  // namespace

void wait_parent(std::int64_t pid, int seconds) {
#ifdef _WIN32
    // SYNCHRONIZE is the only access needed to wait on the handle.
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (!process) {
        // Any other failure to open, including a denied one, throws rather than assuming the
        // process has ended.
        if (GetLastError() == ERROR_INVALID_PARAMETER) return;  // no such process: it has ended
        throw FileSystemError(static_cast<int>(GetLastError()), CANNOT_WAIT);
    }
    // A failed wait throws TimeoutError too, because only WAIT_OBJECT_0 counts as exited.
    const DWORD result = WaitForSingleObject(process, static_cast<DWORD>(seconds) * 1000);
    CloseHandle(process);
    if (result != WAIT_OBJECT_0) throw TimeoutError(STILL_RUNNING);
#else
    // Zero and negative pids are refused because kill with them would address process groups
    // instead of one process.
    if (pid <= 0) throw FileSystemError(EINVAL, CANNOT_WAIT);
#ifdef SYS_pidfd_open
    const int descriptor = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
    if (descriptor < 0) {
        // ESRCH means the process has already ended. ENOSYS means the kernel lacks pidfd_open, and
        // the wait falls back to polling.
        if (errno == ESRCH) return;
        if (errno != ENOSYS) throw FileSystemError::from_errno(errno, CANNOT_WAIT);
        poll_until_gone(pid, seconds);
        return;
    }
    // A pidfd becomes readable when its process exits.
    pollfd entry{descriptor, POLLIN, 0};
    int ready;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    do {
        // The time left is recomputed on each try, so retries after EINTR never stretch the total
        // wait. It is clamped at zero, so a past deadline gives a check that does not block
        // instead of poll's -1, which waits forever.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        ready = ::poll(&entry, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
    } while (ready < 0 && errno == EINTR);
    // errno is saved before close can overwrite it.
    const int error = errno;
    ::close(descriptor);
    if (ready < 0) throw FileSystemError::from_errno(error, CANNOT_WAIT);
    // Zero ready descriptors means the deadline passed with the launcher still alive; a positive
    // count means it exited.
    if (ready == 0) throw TimeoutError(STILL_RUNNING);
#else
    poll_until_gone(pid, seconds);
#endif
#endif
}

}  // namespace korva::selfupdate
