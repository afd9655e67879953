/*
 * Keeps update locks alive until the process exits, and takes a lock over from a leaving launcher
 * by retrying every 100 ms while the lock reports busy.
 */
#include "selfupdate/job_lock.h"

#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "core/errors.h"

namespace korva::selfupdate {

void hold_until_exit(core::UpdateLock lock) {
    // Never destroyed: the operating system drops the lock with the process.
    static auto* held = new std::vector<core::UpdateLock>();
    static std::mutex guard;
    // The mutex lets several threads hand over locks at once.
    const std::lock_guard hold(guard);
    held->push_back(std::move(lock));
}

bool lock_busy(const std::exception& error) {
    // Busy means a RuntimeError whose message is exactly UPDATE_LOCK_BUSY. Other errors of that
    // type, or of other types, are not busy.
    return dynamic_cast<const RuntimeError*>(&error) && std::string_view(error.what()) == core::UPDATE_LOCK_BUSY;
}

core::UpdateLock take_over_lock(const std::filesystem::path& root, std::chrono::milliseconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (true) {
        try {
            return core::UpdateLock(root);
        } catch (const RuntimeError& error) {
            // Any other failure is rethrown as it came, and so is busy once the deadline has
            // passed. The deadline is checked only after a failed try, so a patience of zero still
            // tries once.
            if (!lock_busy(error) || std::chrono::steady_clock::now() >= deadline) throw;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

}  // namespace korva::selfupdate
