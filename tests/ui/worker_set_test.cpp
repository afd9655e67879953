// Tracked page workers: results reach the window thread while the set runs; stopping waits for
// every worker, drops what they still hand over, and starts nothing more.

#include "ui/platform/worker_set.h"

#include <gtest/gtest.h>

#include <QObject>

#include <atomic>
#include <chrono>
#include <thread>

#include "ui/qt_app.h"

namespace korva::ui::platform {
namespace {

using korva::test::spin_until;

TEST(WorkerSet, DeliversWhileRunningAndStoppingWaitsAndDropsLateResults) {
    korva::test::qt_app();
    QObject receiver;
    std::vector<int> shown;
    const std::thread::id window = std::this_thread::get_id();
    {
        WorkerSet workers;
        workers.start([&](const WorkerSet::Handle& handle) {
            handle.deliver(&receiver, [&] {
                EXPECT_EQ(std::this_thread::get_id(), window);
                shown.push_back(1);
            });
        });
        ASSERT_TRUE(spin_until([&] { return shown.size() == 1; }));

        // A worker still busy when the set stops: waited for, and its result never shown.
        std::atomic<bool> finished{false};
        workers.start([&](const WorkerSet::Handle& handle) {
            while (!handle.stopping()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            finished = true;
            handle.deliver(&receiver, [&] { shown.push_back(2); });
        });
        EXPECT_TRUE(workers.running());
        workers.stop_and_join();
        EXPECT_TRUE(finished);
        EXPECT_FALSE(workers.running());
        workers.start([&](const WorkerSet::Handle&) { shown.push_back(3); });
        EXPECT_FALSE(workers.running());
    }
    spin_until([] { return false; }, 100);
    EXPECT_EQ(shown, std::vector<int>{1});
}

}  // namespace
}  // namespace korva::ui::platform
