#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

namespace korva::test {

namespace fs = std::filesystem;

// A new directory with a random name: creating it is what claims the name, so two processes
// never share one.
TempDir::TempDir() {
    const fs::path parent = fs::temp_directory_path();
    std::random_device entropy;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[32];
        std::snprintf(name, sizeof name, "korva-test-%08x", static_cast<unsigned>(entropy()));
        if (fs::create_directory(parent / name)) {
            path_ = parent / name;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary directory in " + parent.string());
}

TempDir::~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

void write_text(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << "missing file " << path;
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

}  // namespace korva::test
