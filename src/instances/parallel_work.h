#pragma once
// Work shared out over a few threads at once, for jobs that take many independent items (members
// of an archive, records of a store) and whose callers wait for the lot.

#include <atomic>
#include <functional>

namespace korva::instances {

// How many threads a job of `items` items gets: one per core, at most `cap`, at least one.
unsigned worker_count(std::size_t items, unsigned cap);

// Runs `work` on `workers` threads at once, the calling thread one of them, and returns when all
// have ended. `stop` turns true as soon as one has thrown, so the others can give up early; the
// first exception is rethrown then.
void run_on_workers(unsigned workers, const std::function<void(const std::atomic<bool>& stop)>& work);

}  // namespace korva::instances
