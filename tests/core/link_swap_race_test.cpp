// A directory of a managed tree trades places with a link to an outside directory, over and over,
// while the atomic file operations work in it. Whatever each operation ends with, success or a
// refusal, nothing outside may ever be written or deleted.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "core/atomic_files.h"
#include "core/errors.h"
#include "core/file_removal.h"
#include "core/hasher.h"
#include "core_test_helpers.h"
#include "support/temp_dir.h"

namespace korva::core {
namespace {

namespace fs = std::filesystem;

TEST(LinkSwapRace, NothingOutsideIsEverWrittenOrDeleted) {
#ifdef _WIN32
    GTEST_SKIP() << "the swap needs an atomic exchange of two names (renameat2 RENAME_EXCHANGE), which Windows "
                    "has not";
#else
    test::TempDir base;
    test::TempDir outside;
    const fs::path root = base / "root";
    const fs::path data = root / "data";
    // The outside holds every name the operations use, so a followed link would find a file to
    // overwrite or delete.
    for (const char* name : {"state.json", "staged.part", "target.jar", "copy.jar", "tree/sub/file.json"})
        test::write_text(outside / name, "outside");
    test::write_text(base / "source.jar", "source");
    const std::string source_digest = sha256_hex("source");
    fs::create_directories(data);
    fs::create_directory_symlink(outside.path(), root / "swap");
    const auto outside_before = test_helpers::snapshot(outside.path());

    std::atomic<bool> stop{false};
    std::atomic<long> swaps{0};
    std::thread swapper([&] {
        // One atomic exchange: "data" is always either the real directory or the link.
        while (!stop.load())
            if (::renameat2(AT_FDCWD, data.c_str(), AT_FDCWD, (root / "swap").c_str(), RENAME_EXCHANGE) == 0) ++swaps;
    });

    // Every write of the test itself goes through the operations under test: a fixture written
    // by path could follow the link.
    int round = 0;
    const std::vector<std::function<void()> > operations = {
        [&] {
            atomic_json(data / "state.json", Json{{"round", round}});
        },
        [&] { atomic_copy(base / "source.jar", data / "staged.part", source_digest); },
        [&] { replace_file(data / "staged.part", data / "target.jar", source_digest); },
        [&] { atomic_copy(base / "source.jar", data / "copy.jar", source_digest); },
        [&] { unlink_file(data / "copy.jar", true); },
        [&] {
            atomic_json(data / "tree/sub/file.json", Json{{"round", round}});
        },
        [&] { remove_owned_tree(root, "data/tree"); },
    };
    long succeeded = 0;
    long refused = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    for (; std::chrono::steady_clock::now() < end; ++round) {
        for (const auto& operation : operations) {
            try {
                operation();
                ++succeeded;
            } catch (const Error&) {
                ++refused;
            }
        }
    }
    stop = true;
    swapper.join();

    EXPECT_EQ(test_helpers::snapshot(outside.path()), outside_before);
    EXPECT_GT(swaps.load(), 0);
    EXPECT_GT(succeeded, 0);
    RecordProperty("succeeded", static_cast<int>(succeeded));
    RecordProperty("refused", static_cast<int>(refused));
#endif
}

}  // namespace
}  // namespace korva::core
