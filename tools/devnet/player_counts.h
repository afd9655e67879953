#pragma once
// Live player counts of the stand-in's worlds: each count wanders a little every few seconds,
// so the launcher's status pings and the feed show numbers that move.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace korva::devnet {

struct Count {
    std::int64_t online = 0;
    std::int64_t max = 0;
};

class PlayerCounts {
public:
    // World id -> its maximum; counts start near a third of it.
    explicit PlayerCounts(const std::map<std::string, std::int64_t>& maxima,
                          std::chrono::milliseconds step = std::chrono::seconds(5));
    ~PlayerCounts();
    PlayerCounts(const PlayerCounts&) = delete;
    PlayerCounts& operator=(const PlayerCounts&) = delete;

    Count of(const std::string& world_id) const;

private:
    void wander();

    mutable std::mutex mutex_;
    std::map<std::string, Count> counts_;
    std::chrono::milliseconds step_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace korva::devnet
