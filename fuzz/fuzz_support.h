#pragma once
// What the fuzz targets share: how a target tells a refusal from a fault, and the folders of this
// process that the targets whose parsers read or write files work in.

#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace korva::fuzz {

// A broken promise of the launcher: a fault like a crash, so that the fuzzer keeps the input.
inline void fault_unless(bool holds) {
    if (!holds) std::abort();
}

// Runs `body`, swallowing the errors of the listed kinds: the refusals the launcher reports to the
// player as they are. Any other error escapes, and is a fault.
template <class Body>
void refusals_of(Body&& body) {
    body();
}

template <class First, class... Rest, class Body>
void refusals_of(Body&& body) {
    try {
        refusals_of<Rest...>(body);
    } catch (const First&) {
    }
}

// A folder of this process named for its purpose, made empty when constructed and removed with
// what it holds when destroyed. It lies in memory where the machine offers it: the file writes of
// the launcher end with a sync, which costs nothing there and much on a disk, and a fuzzer makes
// millions of them.
class ProcessFolder {
public:
    explicit ProcessFolder(std::string_view purpose);
    ProcessFolder(const ProcessFolder&) = delete;
    ProcessFolder& operator=(const ProcessFolder&) = delete;
    ~ProcessFolder();

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace korva::fuzz
