// Work shared over threads: every item is taken once, and a failure on any thread reaches the
// caller after the others have stopped taking items.

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

#include "instances/parallel_work.h"

namespace korva::instances {
namespace {

TEST(ParallelWork, EveryItemOnceAndTheFirstFailureReachesTheCaller) {
    std::vector<std::atomic<int>> taken(500);
    std::atomic<std::size_t> next{0};
    run_on_workers(4, [&](const std::atomic<bool>&) {
        for (std::size_t i = next++; i < taken.size(); i = next++) ++taken[i];
    });
    for (const std::atomic<int>& count : taken) EXPECT_EQ(count, 1);

    std::atomic<int> after_failure{0};
    next = 0;
    EXPECT_THROW(run_on_workers(4,
                                [&](const std::atomic<bool>& stop) {
                                    if (next++ == 0) throw std::runtime_error("broken item");
                                    while (!stop) {
                                    }
                                    ++after_failure;
                                }),
                 std::runtime_error);
    EXPECT_EQ(after_failure, 3);  // the others saw the stop and ended
    EXPECT_EQ(worker_count(0, 8), 1u);
    EXPECT_LE(worker_count(100, 2), 2u);
}

}  // namespace
}  // namespace korva::instances
