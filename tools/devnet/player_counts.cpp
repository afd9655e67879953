/*
 * Keeps a current and a maximum player count for each world, and a background thread nudges every
 * current count at each step while of() reads them. Both sides share counts_ under one mutex.
 */
#include "devnet/player_counts.h"

#include <algorithm>
#include <random>

namespace korva::devnet {

PlayerCounts::PlayerCounts(const std::map<std::string, std::int64_t>& maxima, std::chrono::milliseconds step)
    : step_(step) {
    // Integer division, so a maximum of 100 starts at 33.
    for (const auto& [id, max] : maxima) counts_[id] = Count{max / 3, max};
    thread_ = std::thread([this] { wander(); });
}

PlayerCounts::~PlayerCounts() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

Count PlayerCounts::of(const std::string& world_id) const {
    std::lock_guard lock(mutex_);
    auto found = counts_.find(world_id);
    // An unknown world reads as 0 of 0.
    return found == counts_.end() ? Count{} : found->second;
}

void PlayerCounts::wander() {
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> change(-3, 3);
    std::unique_lock lock(mutex_);
    // The predicate returns true once stop_ is set, which ends the loop; otherwise each timeout
    // moves every count by −3 to 3, kept within 0 and its maximum.
    while (!wake_.wait_for(lock, step_, [this] { return stop_; })) {
        for (auto& [id, count] : counts_)
            count.online = std::clamp<std::int64_t>(count.online + change(random), 0, count.max);
    }
}

}  // namespace korva::devnet
