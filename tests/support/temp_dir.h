#pragma once
// Temporary directories for tests, removed with everything inside when the object goes.

#include <filesystem>
#include <string>
#include <string_view>

namespace korva::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / std::string(name); }

private:
    std::filesystem::path path_;
};

// Writes bytes to a file, creating parents. For setting up fixtures.
void write_text(const std::filesystem::path& path, std::string_view bytes);
// Reads a whole file; fails the test when it is missing.
std::string read_text(const std::filesystem::path& path);

}  // namespace korva::test
