/*
 * Runs window work on detached threads. LaunchLock allows one such job at a time through its
 * shared flag, while start_background runs jobs with no lock. Both catch and log anything that
 * escapes the work.
 */
#include "play/launch_lock.h"

#include <exception>
#include <thread>

#include "core/log.h"

namespace korva::play {

namespace {

// Workers report their own failures; anything that still gets here must not end the process.
void run_guarded(const std::function<void()>& work) {
    try {
        work();
    } catch (const std::exception& error) {
        core::log_line(std::string("worker failed: ") + error.what());
    } catch (...) {
        core::log_line("worker failed");
    }
}

}  // namespace

bool LaunchLock::start(std::function<void()> work) {
    bool expected = false;
    // Only the caller that changes the flag from false to true starts a worker; a concurrent
    // second call finds true and returns false.
    if (!flag_->compare_exchange_strong(expected, true)) return false;
    try {
        std::thread([flag = flag_, work = std::move(work)] {
            // The worker holds its own copy of the shared flag, and this guard clears it when the
            // thread body ends, however the work ended.
            struct Clear {
                std::atomic<bool>& flag;
                ~Clear() { flag.store(false); }
            } clear{*flag};
            run_guarded(work);
        }).detach();
    } catch (...) {
        // The thread could not be created, so no worker will ever clear the flag; it is cleared
        // here before the error is rethrown.
        flag_->store(false);
        throw;
    }
    return true;
}

void start_background(std::function<void()> work) {
    std::thread([work = std::move(work)] { run_guarded(work); }).detach();
}

}  // namespace korva::play
