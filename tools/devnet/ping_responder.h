#pragma once
// A world's game server as far as the launcher sees it: it answers the server list status
// exchange (and the ping that may follow) with the world's live player count. Each connection
// is served on the listener's thread with bounded waits, so a stuck client cannot hold it long.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "core/json.h"

namespace korva::devnet {

class PingResponder {
public:
    // Listens on `address`:`port`; `status` gives the status object for each answer.
    PingResponder(std::string address, std::uint16_t port, std::function<core::Json()> status);
    ~PingResponder();
    PingResponder(const PingResponder&) = delete;
    PingResponder& operator=(const PingResponder&) = delete;

    std::size_t answered() const { return answered_; }

private:
    void serve();
    void answer(int client);

    int listener_ = -1;
    std::function<core::Json()> status_;
    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> answered_{0};
    std::thread thread_;
};

}  // namespace korva::devnet
