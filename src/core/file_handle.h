#pragma once
// An owned native file handle: a descriptor on POSIX, a HANDLE on Windows. Closed on every exit
// path, so no error branch leaks a descriptor into a child process or keeps a file locked.

#include <string>

namespace korva::core {

#ifdef _WIN32
using NativeFile = void*;  // HANDLE
#else
using NativeFile = int;
#endif

class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(NativeFile file) : file_(file) {}
    FileHandle(FileHandle&& other) noexcept : file_(other.release()) {}
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() { reset(); }

    static NativeFile invalid() noexcept;

    bool valid() const noexcept { return file_ != invalid(); }
    NativeFile get() const noexcept { return file_; }
    NativeFile release() noexcept;
    // Closes quietly; for exits that already carry an error.
    void reset() noexcept;
    // Closes now and reports the failure a deferred write may surface only at close.
    void close_checked(const std::string& context);

private:
    NativeFile file_ = invalid();
};

}  // namespace korva::core
