#include "core/byte_stream.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>

#include <cerrno>
#endif

#include <algorithm>

#include "core/os_error.h"

namespace korva::core {

#ifdef _WIN32

namespace {
// ReadFile and WriteFile take a 32-bit count.
constexpr std::size_t MAX_CALL_BYTES = std::size_t{1} << 30;
}  // namespace

std::size_t FileSource::read_some(char* buffer, std::size_t size) {
    DWORD count = 0;
    if (!ReadFile(file_, buffer, static_cast<DWORD>(std::min(size, MAX_CALL_BYTES)), &count, nullptr))
        throw last_os_error("Cannot read " + name_);
    return count;
}

void FileSink::write(std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD count = 0;
        if (!WriteFile(file_, bytes.data(), static_cast<DWORD>(std::min(bytes.size(), MAX_CALL_BYTES)), &count,
                       nullptr))
            throw last_os_error("Cannot write " + name_);
        bytes.remove_prefix(count);
    }
}

#else

std::size_t FileSource::read_some(char* buffer, std::size_t size) {
    while (true) {
        ssize_t count = ::read(file_, buffer, size);
        if (count >= 0) return static_cast<std::size_t>(count);
        if (errno != EINTR) throw last_os_error("Cannot read " + name_);
    }
}

void FileSink::write(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t count = ::write(file_, bytes.data(), bytes.size());
        if (count < 0) {
            if (errno == EINTR) continue;
            throw last_os_error("Cannot write " + name_);
        }
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
}

#endif

}  // namespace korva::core
