/*
 * Keeps the threads of a WorkerSet in a list guarded by one mutex. start records each worker
 * before its thread runs, and running scans that list. join_finished reaps the workers already
 * done, joining them outside the lock. stop_and_join raises the shared stop flag, takes the whole
 * list and joins every thread.
 */
#include "ui/platform/worker_set.h"

namespace korva::ui::platform {

void WorkerSet::start(std::function<void(const Handle&)> work) {
    if (stopping_->load()) return;
    // Finished workers are reaped first, so the list holds only live or unjoined threads and does
    // not grow with every start.
    join_finished();
    auto worker = std::make_unique<Worker>();
    Worker* slot = worker.get();
    {
        std::lock_guard lock(mutex_);
        workers_.push_back(std::move(worker));
    }
    slot->thread = std::thread([slot, handle = Handle(stopping_), work = std::move(work)] {
        try {
            work(handle);
        } catch (...) {
        }
        slot->done = true;
    });
}

bool WorkerSet::running() const {
    std::lock_guard lock(mutex_);
    for (const auto& worker : workers_)
        if (!worker->done) return true;
    return false;
}

void WorkerSet::join_finished() {
    std::list<std::unique_ptr<Worker>> finished;
    {
        std::lock_guard lock(mutex_);
        for (auto it = workers_.begin(); it != workers_.end();) {
            if ((*it)->done) {
                finished.push_back(std::move(*it));
                it = workers_.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Joins happen after the lock is released, so a join never blocks running or start on another
    // thread.
    for (auto& worker : finished)
        if (worker->thread.joinable()) worker->thread.join();
}

void WorkerSet::stop_and_join() {
    stopping_->store(true);
    std::list<std::unique_ptr<Worker>> all;
    {
        std::lock_guard lock(mutex_);
        all.swap(workers_);
    }
    for (auto& worker : all)
        if (worker->thread.joinable()) worker->thread.join();
}

}  // namespace korva::ui::platform
