#include "core/file_io.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>

#include <cerrno>
#endif

#include <random>

#include "core/byte_stream.h"
#include "core/errors.h"
#include "core/file_handle.h"
#include "core/os_error.h"
#include "core/path_text.h"
#include "core/pinned_directory.h"
#include "core/staged_file.h"

namespace korva::core {

namespace fs = std::filesystem;

namespace {

// Opens a file for reading; an invalid handle when it does not exist.
FileHandle open_for_reading(const fs::path& path) {
#ifdef _WIN32
    // Sharing everything, so a reader never stands in the way of a writer replacing the file.
    FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid() && GetLastError() != ERROR_FILE_NOT_FOUND && GetLastError() != ERROR_PATH_NOT_FOUND)
        throw last_os_error("Cannot open " + path.string());
#else
    FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid() && errno != ENOENT) throw last_os_error("Cannot open " + path.string());
#endif
    return file;
}

}  // namespace

std::optional<std::string> read_file(const fs::path& path) {
    FileHandle file = open_for_reading(path);
    if (!file.valid()) return std::nullopt;
    FileSource source(file.get(), path.string());
    std::string content;
    char buffer[65536];
    while (std::size_t n = source.read_some(buffer, sizeof buffer)) content.append(buffer, n);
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
