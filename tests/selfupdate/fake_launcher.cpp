// A stand-in for the launcher executable in the update job's tests, handling the same switches
// through the real job code. Copies of it differ only in a version tag appended to the file:
// a tag ending in "crash" makes --update-health fail without confirming. What it does is
// appended to the file named by KORVA_TEST_START_LOG, one line per start:
//   (no switch)                     "start <tag> <KORVA_DISABLE_SELF_UPDATE or ->"
//   --update-health <marker>        "health <tag>", then writes "ready" and lingers half a second
//   --resume <updates directory>    "handed-over <tag>" or, when nothing was resumed, a start line
//   --start-update <root> <file>    starts the job for this executable; KORVA_TEST_LINGER
//                                   seconds later it exits like a launcher quitting
//   --apply-update <operation>      runs the job

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <unistd.h>

#include "core/environment.h"
#include "selfupdate/job.h"

namespace fs = std::filesystem;
using namespace korva;

namespace {

fs::path self() {
    return fs::read_symlink("/proc/self/exe");
}

// The tag appended to this copy: looked for in the file's tail only, which holds it (the
// executable itself is tens of megabytes in a sanitized build).
std::string tag() {
    constexpr std::uintmax_t TAIL_BYTES = 4096;
    const fs::path path = self();
    const std::uintmax_t size = fs::file_size(path);
    const std::uintmax_t start = size > TAIL_BYTES ? size - TAIL_BYTES : 0;
    std::ifstream file(path, std::ios::binary);
    file.seekg(static_cast<std::streamoff>(start));
    std::string bytes(static_cast<std::size_t>(size - start), '\0');
    file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(file.gcount()));
    const std::string mark = std::string("#ver") + "sion=";  // never spelled whole in the binary
    const std::size_t at = bytes.rfind(mark);
    return at == std::string::npos ? "untagged" : bytes.substr(at + mark.size());
}

void log_line(const std::string& line) {
    if (const auto path = core::env("KORVA_TEST_START_LOG")) std::ofstream(*path, std::ios::app) << line << "\n";
}

void log_start() {
    log_line("start " + tag() + " " + core::env("KORVA_DISABLE_SELF_UPDATE").value_or("-"));
}

int run(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command.empty()) {
        log_start();
        return 0;
    }
    if (command == selfupdate::APPLY_UPDATE_SWITCH && argc == 3) {
        selfupdate::apply_update(argv[2]);
        return 0;
    }
    if (command == selfupdate::UPDATE_HEALTH_SWITCH && argc == 3) {
        log_line("health " + tag());
        if (tag().ends_with("crash")) return 3;
        std::ofstream(argv[2]) << "ready";
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        return 0;
    }
    if (command == "--resume" && argc == 3) {
        if (selfupdate::resume_interrupted_update(self(), argv[2])) {
            log_line("handed-over " + tag());
            return 0;
        }
        log_start();
        return 0;
    }
    if (command == "--start-update" && argc == 4) {
        selfupdate::start_update(argv[2], argv[3], self(), ::getpid());
        const int linger = std::atoi(core::env("KORVA_TEST_LINGER").value_or("0").c_str());
        std::this_thread::sleep_for(std::chrono::seconds(linger));
        return 0;
    }
    std::fprintf(stderr, "unknown command\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
