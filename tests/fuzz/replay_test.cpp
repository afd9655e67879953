// Every seed and every input that once found a fault, run through its target without a fuzzer: a
// crash or an escaping exception other than the refusals the target allows fails the test.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>

#include "fuzz/targets.h"

namespace korva::fuzz {
namespace {

namespace fs = std::filesystem;

std::string read_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

// Names the target in test output.
void PrintTo(const Target& target, std::ostream* out) {
    *out << target.name;
}

namespace {

class Replay : public ::testing::TestWithParam<Target> {};

TEST_P(Replay, EverySeedAndRegressionInputIsHandled) {
    const Target target = GetParam();
    const fs::path root = KORVA_FUZZ_DIR;
    std::size_t inputs = 0;
    for (const char* kind : {"corpus", "regressions"}) {
        const fs::path folder = root / kind / target.name;
        if (!fs::is_directory(folder)) continue;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
            SCOPED_TRACE(entry.path().string());
            target.run(read_bytes(entry.path()));
            ++inputs;
        }
    }
    EXPECT_GT(inputs, 0u) << "no seed for " << target.name;
}

INSTANTIATE_TEST_SUITE_P(Targets, Replay, ::testing::ValuesIn(all_targets().begin(), all_targets().end()),
                         [](const ::testing::TestParamInfo<Target>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korva::fuzz
