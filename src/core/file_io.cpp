#include "core/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "core/errors.h"

namespace korva::core {

namespace fs = std::filesystem;

namespace {

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // Closes now and reports the error a deferred write may surface at close.
    void close_checked(const std::string& what) {
        int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) throw FileSystemError::from_errno(errno, what);
    }

private:
    int fd_;
};

void write_all(int fd, std::string_view bytes, const std::string& what) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            throw FileSystemError::from_errno(errno, what);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace

std::optional<std::string> read_file(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return std::nullopt;
        throw FileSystemError::from_errno(errno, "Cannot open " + path.string());
    }
    Descriptor file(fd);
    std::string content;
    char buffer[65536];
    while (true) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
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

void sync_directory(const fs::path& directory) {
    int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) throw FileSystemError::from_errno(errno, "Cannot open directory " + directory.string());
    Descriptor dir(fd);
    if (::fsync(fd) != 0 && errno != EINVAL) throw FileSystemError::from_errno(errno, "Cannot sync " + directory.string());
}

void write_file_atomically(const fs::path& path, std::string_view bytes, std::string_view temp_infix,
                           std::string_view temp_suffix) {
    fs::path target = fs::absolute(path);
    fs::path directory = target.parent_path();
    std::error_code ec;
    fs::create_directories(directory, ec);
    if (ec) throw FileSystemError(ec.value(), "Cannot create " + directory.string() + ": " + ec.message());

    fs::path temp;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        temp = directory / (target.filename().string() + std::string(temp_infix) + random_hex(12) + std::string(temp_suffix));
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0 && (errno != EEXIST || attempt > 16))
            throw FileSystemError::from_errno(errno, "Cannot create " + temp.string());
    }
    try {
        Descriptor file(fd);
        write_all(fd, bytes, "Cannot write " + temp.string());
        if (::fsync(fd) != 0) throw FileSystemError::from_errno(errno, "Cannot sync " + temp.string());
        file.close_checked("Cannot close " + temp.string());
        if (::rename(temp.c_str(), target.c_str()) != 0)
            throw FileSystemError::from_errno(errno, "Cannot replace " + target.string());
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
    sync_directory(directory);
}

}  // namespace korva::core
