#pragma once
// OS failures as FileSystemError, with the operating system's own code and text.

#include <string>

#include "core/errors.h"

namespace korva::core {

// "<context>: <system text>" for an OS error code: an errno value on POSIX, a Win32 error code
// on Windows.
FileSystemError os_error(int code, const std::string& context);

// The calling thread's last OS error (errno, or GetLastError on Windows).
FileSystemError last_os_error(const std::string& context);

}  // namespace korva::core
