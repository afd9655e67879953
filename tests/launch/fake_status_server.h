#pragma once
// An in-process game server on loopback for the status ping: it accepts one connection, reads the
// client's handshake and status request, answers with scripted bytes (segment by segment, so a
// reply can arrive in pieces) and then closes or holds the connection open. Every wait is
// bounded, so a test that goes wrong fails instead of hanging.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace korva::launch::test_helpers {

class FakeStatusServer {
public:
    struct Reply {
        std::vector<std::string> segments;
        std::chrono::milliseconds gap{0};  // pause before each segment after the first
        bool hold_open = false;            // keep the connection until the client closes it
    };

    explicit FakeStatusServer(Reply reply) : reply_(std::move(reply)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = loopback(0);
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 4) != 0)
            throw std::runtime_error("fake server cannot listen");
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }

    FakeStatusServer(const FakeStatusServer&) = delete;
    FakeStatusServer& operator=(const FakeStatusServer&) = delete;

    ~FakeStatusServer() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        ::close(listener_);
    }

    std::uint16_t port() const { return port_; }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

    // What the client sent; call after the exchange.
    std::string request() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        return received_;
    }

    // A loopback port where nothing listens: connecting to it is refused.
    static std::uint16_t closed_port() {
        const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = loopback(0);
        ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
        ::close(probe);
        return ntohs(address.sin_port);
    }

private:
    static constexpr auto TICK = std::chrono::milliseconds(20);
    static constexpr auto PATIENCE = std::chrono::seconds(20);

    static sockaddr_in loopback(std::uint16_t port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return address;
    }

    // Polls in short ticks so that a stop request or the overall patience ends the wait.
    bool wait_readable(int fd) const {
        const auto give_up = std::chrono::steady_clock::now() + PATIENCE;
        while (!stop_ && std::chrono::steady_clock::now() < give_up) {
            pollfd entry{fd, POLLIN, 0};
            if (::poll(&entry, 1, static_cast<int>(TICK.count())) > 0) return true;
        }
        return false;
    }

    // Complete once the frame length VarInt, its frame and the two-byte status request are in.
    bool request_complete() const {
        std::size_t length = 0;
        for (std::size_t i = 0; i < received_.size() && i < 5; ++i) {
            const auto byte = static_cast<unsigned char>(received_[i]);
            length |= std::size_t{byte & 0x7Fu} << (7 * i);
            if (!(byte & 0x80)) return received_.size() >= i + 1 + length + 2;
        }
        return false;
    }

    void serve() {
        if (!wait_readable(listener_)) return;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) return;
        const int on = 1;
        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        char buffer[4096];
        while (!request_complete() && wait_readable(client)) {
            const ssize_t count = ::recv(client, buffer, sizeof buffer, 0);
            if (count <= 0) break;
            received_.append(buffer, static_cast<std::size_t>(count));
        }
        for (std::size_t i = 0; i < reply_.segments.size(); ++i) {
            if (i > 0) std::this_thread::sleep_for(reply_.gap);
            const std::string& segment = reply_.segments[i];
            if (::send(client, segment.data(), segment.size(), MSG_NOSIGNAL) < 0) break;
        }
        // Holding on until the client closes shows that it did not wait for more.
        if (reply_.hold_open && wait_readable(client)) ::recv(client, buffer, sizeof buffer, 0);
        ::close(client);
    }

    Reply reply_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::string received_;
    std::thread thread_;
};

}  // namespace korva::launch::test_helpers
