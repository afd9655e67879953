#include "core/os_error.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#endif

namespace korva::core {

#ifdef _WIN32

namespace {

std::string system_text(DWORD code) {
    wchar_t* buffer = nullptr;
    DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text;
    if (length > 0) {
        // The system's texts end with a line break that has no place in a status line.
        while (length > 0 && (buffer[length - 1] == L'\r' || buffer[length - 1] == L'\n')) --length;
        int bytes = WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
        text.resize(static_cast<std::size_t>(bytes));
        WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), text.data(), bytes, nullptr, nullptr);
    }
    if (buffer) LocalFree(buffer);
    if (text.empty()) text = "Windows error " + std::to_string(code);
    return text;
}

}  // namespace

FileSystemError os_error(int code, const std::string& context) {
    std::string text = system_text(static_cast<DWORD>(code));
    return FileSystemError(code, context.empty() ? text : context + ": " + text);
}

FileSystemError last_os_error(const std::string& context) {
    return os_error(static_cast<int>(GetLastError()), context);
}

#else

FileSystemError os_error(int code, const std::string& context) {
    return FileSystemError::from_errno(code, context);
}

FileSystemError last_os_error(const std::string& context) {
    return FileSystemError::from_errno(errno, context);
}

#endif

}  // namespace korva::core
