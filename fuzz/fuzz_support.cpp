/*
 * Gives each process its own working folder, emptied when created and deleted when destroyed, with
 * any deletion error ignored.
 */
#include "fuzz/fuzz_support.h"

#include <unistd.h>

#include <string>
#include <system_error>

namespace korva::fuzz {

namespace fs = std::filesystem;

ProcessFolder::ProcessFolder(std::string_view purpose) {
    // Uses /dev/shm only when this process can write to it, and otherwise the system temp
    // directory.
    const fs::path base = ::access("/dev/shm", W_OK) == 0 ? fs::path("/dev/shm") : fs::temp_directory_path();
    path_ = base / ("korva-fuzz-" + std::string(purpose) + "-" + std::to_string(::getpid()));
    fs::remove_all(path_);
    fs::create_directories(path_);
}

ProcessFolder::~ProcessFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

}  // namespace korva::fuzz
