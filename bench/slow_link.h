#pragma once
// A player's network between the benchmarks and the loopback TLS hosts: a forwarding proxy per
// host that holds every piece of data for a one-way delay in each direction, and a bandwidth cap
// that all connections share, as they share a player's line. Loopback has no round trips worth
// the name; through this, a request costs what it costs a player 20-150 ms away.
//
// It listens on loopback addresses only and forwards only to the hosts it is given, which are on
// loopback too; it lives inside the benchmark's process and stops with it.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/transport_options.h"

namespace korva::bench {

struct LinkShape {
    std::chrono::microseconds one_way_delay{0};
    double megabits_per_second = 0;  // 0: no cap

    std::string describe() const;
};

// The line both directions of every connection go through. Each direction is a queue that sends
// at the capped rate; a piece arrives when its last byte has been sent plus the one-way delay.
class Line {
public:
    explicit Line(LinkShape shape) : shape_(shape) {}

    // When `bytes` handed over now arrive at the far end; the sender waits first while the
    // direction already has more than a short queue of unsent data, which is how a full line
    // pushes back on the connections that use it.
    std::chrono::steady_clock::time_point send(bool upstream, std::size_t bytes);

    const LinkShape& shape() const { return shape_; }

private:
    LinkShape shape_;
    std::mutex mutex_;
    std::chrono::steady_clock::time_point free_at_[2]{};
};

// One forwarding proxy: connections to its own loopback address on 443 go on to `upstream` on 443.
class LatencyProxy {
public:
    LatencyProxy(Line& line, std::string upstream);
    ~LatencyProxy();
    LatencyProxy(const LatencyProxy&) = delete;
    LatencyProxy& operator=(const LatencyProxy&) = delete;

    const std::string& address() const { return address_; }
    // Connections accepted so far.
    std::size_t connections() const { return connections_.load(); }

private:
    struct Session;
    void accept_loop();

    Line& line_;
    std::string upstream_;
    std::string address_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::atomic<std::size_t> connections_{0};
    std::thread acceptor_;
    std::mutex mutex_;
    std::vector<std::shared_ptr<Session>> sessions_;
};

// " --resolve host:443:address" for every host a transport pins, for a baseline run with curl.
std::string curl_resolve(const core::TransportOptions& transport);

// A proxy in front of every host a transport pins, all on one line: the transport and the
// curl options to reach the hosts through them.
class SlowNetwork {
public:
    SlowNetwork(const core::TransportOptions& direct, LinkShape shape);

    core::TransportOptions transport() const { return transport_; }
    // curl_resolve() of the proxies.
    std::string curl_resolve() const { return bench::curl_resolve(transport_); }
    std::size_t connections() const;
    const LinkShape& shape() const { return line_.shape(); }

private:
    Line line_;
    core::TransportOptions transport_;
    std::vector<std::unique_ptr<LatencyProxy>> proxies_;
};

// "40,120" as a list of numbers.
std::vector<int> parse_list(const std::string& text);

}  // namespace korva::bench
