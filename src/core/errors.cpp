#include "core/errors.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>

namespace korva {

namespace {

// errno values on POSIX, Win32 error codes on Windows (the code a FileSystemError keeps there).
#ifdef _WIN32
constexpr int STORAGE_CODES[] = {112, 39};             // ERROR_DISK_FULL, ERROR_HANDLE_DISK_FULL
constexpr int CONNECTION_CODES[] = {1225, 1236, 121};  // refused, aborted, timed out
constexpr int ACCESS_CODES[] = {5};                    // ERROR_ACCESS_DENIED
#else
constexpr int STORAGE_CODES[] = {ENOSPC, EDQUOT};
constexpr int CONNECTION_CODES[] = {ECONNREFUSED, ECONNRESET, ECONNABORTED, ETIMEDOUT, EHOSTUNREACH, ENETUNREACH};
constexpr int ACCESS_CODES[] = {EACCES, EPERM};
#endif

template <std::size_t N>
bool code_in(int code, const int (&codes)[N]) {
    return std::find(std::begin(codes), std::end(codes), code) != std::end(codes);
}

}  // namespace

FileSystemError::FileSystemError(int code, const std::string& message) : Error(message), code_(code) {}

FileSystemError FileSystemError::from_errno(int code, const std::string& context) {
    std::string text = std::strerror(code);
    return FileSystemError(code, context.empty() ? text : context + ": " + text);
}

ErrorKind FileSystemError::kind() const noexcept {
    if (code_in(code_, STORAGE_CODES)) return ErrorKind::storage;
    if (code_in(code_, CONNECTION_CODES)) return ErrorKind::network;
    if (code_in(code_, ACCESS_CODES)) return ErrorKind::permission;
    return ErrorKind::internal;
}

HttpError::HttpError(int status, const std::string& message, Headers headers, std::string body)
    : UrlError(message), status_(status), headers_(std::move(headers)), body_(std::move(body)) {}

}  // namespace korva
