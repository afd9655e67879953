/*
 * Runs one function on several threads and gathers the first failure: all workers share a stop
 * flag that the first thrower raises, and its exception is rethrown on the calling thread after
 * every worker has joined.
 */
#include "instances/parallel_work.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace korva::instances {

unsigned worker_count(std::size_t items, unsigned cap) {
    // hardware_concurrency may report 0, hence the floor of 1. Example: 3 items, cap 8 and 12
    // cores give 3 workers; 0 items still give 1.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::max<std::size_t>(1, std::min<std::size_t>({cores, cap, items})));
}

void run_on_workers(unsigned workers, const std::function<void(const std::atomic<bool>& stop)>& work) {
    std::atomic<bool> stop{false};
    std::exception_ptr failure;
    std::mutex failure_mutex;
    auto guarded = [&] {
        try {
            work(stop);
        } catch (...) {
            std::lock_guard lock(failure_mutex);
            if (!failure) failure = std::current_exception();
            stop = true;
        }
    };
    std::vector<std::thread> threads;
    try {
        for (unsigned i = 1; i < workers; ++i) threads.emplace_back(guarded);
    } catch (...) {
        stop = true;
        for (std::thread& thread : threads) thread.join();
        throw;
    }
    guarded();
    for (std::thread& thread : threads) thread.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace korva::instances
