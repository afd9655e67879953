#pragma once
// A plain TCP connection for the game's own protocol, where every single wait (the connection
// attempt, each send, each receive) is bounded by the same time limit. Each object owns its
// socket and nothing else, so connections on different threads share no state.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/limits.h"

namespace korva::launch {

#ifdef _WIN32
using NativeSocket = std::uintptr_t;  // SOCKET
#else
using NativeSocket = int;
#endif

class TcpConnection {
public:
    // Connects to the first address of `host` that answers, each attempt within `timeout`.
    // Throws UrlError with the system's text when the host is not found or refuses, and
    // TimeoutError when no attempt completes in time.
    TcpConnection(const std::string& host, std::uint16_t port, core::Timeout timeout);
    TcpConnection(const TcpConnection&) = delete;
    TcpConnection& operator=(const TcpConnection&) = delete;
    ~TcpConnection();

    // Sends every byte; each wait for room is bounded. Throws UrlError or TimeoutError.
    void send_all(std::string_view bytes);

    // Receives what is available, at least one byte and at most `size`; 0 means the peer closed
    // the connection. Throws UrlError or TimeoutError.
    std::size_t receive_some(char* buffer, std::size_t size);

private:
    void wait_until_ready(bool for_sending);

    NativeSocket socket_;
    core::Timeout timeout_;
    std::string peer_;  // host:port, for messages
};

}  // namespace korva::launch
