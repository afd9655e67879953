#pragma once
// The minimal stream interfaces that the bounded reads and copies work on. An HTTP response, an
// archive member and an open file all become a ByteSource; a file being written is a ByteSink.

#include <cstddef>
#include <string>
#include <string_view>

#include "core/file_handle.h"

namespace korva::core {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Reads what is available, at least one byte and at most `size`, without waiting to fill
    // the buffer; 0 means the end of the stream. Failures throw.
    virtual std::size_t read_some(char* buffer, std::size_t size) = 0;
};

class ByteSink {
public:
    virtual ~ByteSink() = default;
    // Writes all of `bytes` or throws.
    virtual void write(std::string_view bytes) = 0;
};

// Reads an open file that it does not own. `name` appears in error messages.
class FileSource final : public ByteSource {
public:
    FileSource(NativeFile file, std::string name) : file_(file), name_(std::move(name)) {}
    std::size_t read_some(char* buffer, std::size_t size) override;

private:
    NativeFile file_;
    std::string name_;
};

// Writes to an open file that it does not own. `name` appears in error messages.
class FileSink final : public ByteSink {
public:
    FileSink(NativeFile file, std::string name) : file_(file), name_(std::move(name)) {}
    void write(std::string_view bytes) override;

private:
    NativeFile file_;
    std::string name_;
};

}  // namespace korva::core
