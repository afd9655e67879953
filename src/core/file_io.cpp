#include "core/file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "core/errors.h"
#include "core/file_handle.h"
#include "core/path_text.h"
#include "core/pinned_directory.h"
#include "core/staged_file.h"

namespace korva::core {

namespace fs = std::filesystem;

std::optional<std::string> read_file(const fs::path& path) {
    FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid()) {
        if (errno == ENOENT) return std::nullopt;
        throw FileSystemError::from_errno(errno, "Cannot open " + path.string());
    }
    std::string content;
    char buffer[65536];
    while (true) {
        ssize_t n = ::read(file.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw FileSystemError::from_errno(errno, "Cannot read " + path.string());
        }
        if (n == 0) break;
        content.append(buffer, static_cast<std::size_t>(n));
    }
    return content;
}

std::string random_hex(std::size_t length) {
    thread_local std::mt19937_64 engine{std::random_device{}()};
    static constexpr char digits[] = "0123456789abcdef";
    std::string out(length, '0');
    for (char& c : out) c = digits[engine() & 15];
    return out;
}

void write_file_atomically(const fs::path& path, std::string_view bytes, std::string_view temp_infix,
                           std::string_view temp_suffix) {
    const fs::path target = fs::absolute(path);
    const std::string name = utf8_of(target.filename());
    // The same staged-file mechanism as atomic_json, but the directory is reached the ordinary
    // way: these files live outside the managed roots, where a linked home is legitimate.
    const PinnedDirectory directory = PinnedDirectory::resolved(target.parent_path());
    write_whole_file(directory, name, bytes, name + std::string(temp_infix), temp_suffix);
}

}  // namespace korva::core
