#include "core/file_handle.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "core/os_error.h"

namespace korva::core {

NativeFile FileHandle::invalid() noexcept {
#ifdef _WIN32
    return INVALID_HANDLE_VALUE;
#else
    return -1;
#endif
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    if (this != &other) {
        reset();
        file_ = other.release();
    }
    return *this;
}

NativeFile FileHandle::release() noexcept {
    NativeFile file = file_;
    file_ = invalid();
    return file;
}

void FileHandle::reset() noexcept {
    if (!valid()) return;
#ifdef _WIN32
    CloseHandle(release());
#else
    ::close(release());
#endif
}

void FileHandle::close_checked(const std::string& context) {
    if (!valid()) return;
#ifdef _WIN32
    if (!CloseHandle(release())) throw last_os_error(context);
#else
    if (::close(release()) != 0) throw last_os_error(context);
#endif
}

}  // namespace korva::core
