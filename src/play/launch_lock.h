#pragma once
// The window's launch lock: a busy flag that the window thread sets without waiting and the
// worker thread clears when its work ends in any way, so it is an atomic flag, not a mutex.
// Copies share the one flag, so a worker that outlives its window still has it.

#include <atomic>
#include <functional>
#include <memory>

namespace korva::play {

class LaunchLock {
public:
    bool busy() const { return flag_->load(); }

    // Sets the lock and runs `work` on a detached thread that clears it at its end. Answers false
    // and runs nothing when the lock is already set. When no thread can be started the lock is
    // cleared and the error passed on.
    bool start(std::function<void()> work);

private:
    std::shared_ptr<std::atomic<bool>> flag_ = std::make_shared<std::atomic<bool>>(false);
};

// Runs `work` on a detached thread of its own (status checks, account requests).
void start_background(std::function<void()> work);

}  // namespace korva::play
