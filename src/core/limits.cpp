#include "core/limits.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/statvfs.h>

#include <cerrno>
#endif

#include <algorithm>

#include "core/errors.h"
#include "core/hasher.h"
#include "core/os_error.h"
#include "core/path_text.h"

namespace korva::core {

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t RESPONSE_BLOCK = 64 * 1024;
constexpr std::int64_t COPY_BLOCK = 256 * 1024;

// Asking for one byte more than the remaining allowance is what tells a stream of exactly
// `limit` bytes from a longer one without reading a whole further block.
std::size_t next_request(std::int64_t block, std::int64_t limit, std::int64_t total) {
    return static_cast<std::size_t>(std::clamp<std::int64_t>(limit - total + 1, 1, block));
}

std::uint64_t available_bytes(const fs::path& existing) {
#ifdef _WIN32
    ULARGE_INTEGER available{};
    if (!GetDiskFreeSpaceExW(existing.c_str(), &available, nullptr, nullptr))
        throw last_os_error("Cannot query free space of " + utf8_of(existing));
    return available.QuadPart;
#else
    struct statvfs info {};
    if (::statvfs(existing.c_str(), &info) != 0) throw last_os_error("Cannot query free space of " + existing.string());
    return static_cast<std::uint64_t>(info.f_bavail) * static_cast<std::uint64_t>(info.f_frsize);
#endif
}

#ifdef _WIN32
constexpr int DISK_UNAVAILABLE_CODE = ERROR_PATH_NOT_FOUND;
constexpr int DISK_FULL_CODE = ERROR_DISK_FULL;
#else
constexpr int DISK_UNAVAILABLE_CODE = ENOENT;
constexpr int DISK_FULL_CODE = ENOSPC;
#endif

}  // namespace

std::string read_limited(ByteSource& source, std::int64_t limit, Timeout timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    auto expired = [&] { return std::chrono::steady_clock::now() >= deadline; };
    std::string content;
    while (true) {
        if (expired()) throw TimeoutError("Response exceeded its time budget");
        const auto total = static_cast<std::int64_t>(content.size());
        const std::size_t request = next_request(RESPONSE_BLOCK, limit, total);
        content.resize(content.size() + request);
        const std::size_t count = source.read_some(content.data() + total, request);
        content.resize(static_cast<std::size_t>(total) + count);
        if (expired()) throw TimeoutError("Response exceeded its time budget");
        if (count == 0) return content;
        if (static_cast<std::int64_t>(content.size()) > limit) throw ValueError("Response exceeds byte limit");
    }
}

std::int64_t copy_limited(ByteSource& source, ByteSink& destination, std::int64_t limit, Hasher* digest,
                          Timeout timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string buffer(static_cast<std::size_t>(COPY_BLOCK), '\0');
    std::int64_t total = 0;
    while (true) {
        const std::size_t count = source.read_some(buffer.data(), next_request(COPY_BLOCK, limit, total));
        if (count == 0) return total;
        if (std::chrono::steady_clock::now() >= deadline) throw TimeoutError("File transfer exceeded its time budget");
        total += static_cast<std::int64_t>(count);
        if (total > limit) throw ValueError("File exceeds byte limit");
        const std::string_view block(buffer.data(), count);
        destination.write(block);
        if (digest) digest->update(block);
    }
}

void ensure_space(const fs::path& path, std::int64_t required) {
    fs::path existing = fs::absolute(path);
    while (true) {
        std::error_code ec;
        if (fs::exists(fs::status(existing, ec))) break;
        fs::path parent = existing.parent_path();
        if (parent == existing) throw StorageError(DISK_UNAVAILABLE_CODE, "Selected disk is unavailable");
        existing = parent;
    }
    const std::uint64_t available = available_bytes(existing);
    const auto margin = static_cast<std::uint64_t>(DISK_MARGIN);
    if (required < 0 || available < margin || available - margin < static_cast<std::uint64_t>(required))
        throw StorageError(DISK_FULL_CODE, "Insufficient disk space for safe installation");
}

}  // namespace korva::core
