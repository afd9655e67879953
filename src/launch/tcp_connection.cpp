/*
 * Opens a non-blocking TCP socket to a host and sends and receives on it, with every wait bounded
 * by one timeout. The constructor resolves the host and tries each resolved address in turn
 * through try_connect, keeping the first socket that connects. send_all and receive_some call
 * wait_until_ready before each system call, and it waits through wait_for with a fresh deadline of
 * the same length. Platform differences sit in small functions chosen at compile time, so the rest
 * of the code is shared: socket creation, error codes, closing and Winsock start-up.
 */
#include "launch/tcp_connection.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <algorithm>
#include <chrono>
#include <climits>

#include "core/errors.h"
#include "core/os_error.h"
#include "core/transport_options.h"

namespace korva::launch {

namespace {

using Clock = std::chrono::steady_clock;

#ifdef _WIN32
constexpr NativeSocket NO_SOCKET = INVALID_SOCKET;
int last_socket_error() {
    return WSAGetLastError();
}
bool in_progress(int code) {
    return code == WSAEWOULDBLOCK || code == WSAEINPROGRESS;
}
bool interrupted(int code) {
    // A would-block code counts as interrupted, so the send or receive loop goes back to wait
    // instead of failing.
    return code == WSAEINTR || code == WSAEWOULDBLOCK;
}
bool wait_interrupted(int code) {
    return code == WSAEINTR;
}
void close_socket(NativeSocket socket) {
    closesocket(socket);
}

// Winsock needs one start per process before any call; a function-local static makes that start
// happen once even when many pings begin at the same moment.
void start_winsock() {
    static const int started = [] {
        WSADATA data{};
        return WSAStartup(MAKEWORD(2, 2), &data);
    }();
    // The start-up result is kept, so after a failed start every later connection throws with the
    // same code and WSAStartup is not called again.
    if (started != 0) throw UrlError(core::os_error(started, "Cannot start the network").what());
}

NativeSocket open_socket(const addrinfo& address) {
    // Not inheritable: the game is started from another thread and must not hold a ping's socket.
    SOCKET handle = WSASocketW(address.ai_family, address.ai_socktype, address.ai_protocol, nullptr, 0,
                               WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (handle == INVALID_SOCKET) return NO_SOCKET;
    u_long non_blocking = 1;
    if (ioctlsocket(handle, FIONBIO, &non_blocking) != 0) {
        closesocket(handle);
        return NO_SOCKET;
    }
    return handle;
}
#else
constexpr NativeSocket NO_SOCKET = -1;
int last_socket_error() {
    return errno;
}
bool in_progress(int code) {
    return code == EINPROGRESS;
}
bool interrupted(int code) {
    // These codes send the caller back to wait for readiness rather than fail.
    return code == EINTR || code == EAGAIN || code == EWOULDBLOCK;
}
bool wait_interrupted(int code) {
    return code == EINTR;
}
void close_socket(NativeSocket socket) {
    ::close(socket);
}
void start_winsock() {}

NativeSocket open_socket(const addrinfo& address) {
    int type = address.ai_socktype;
#ifdef SOCK_CLOEXEC
    // The game is started from another thread: a socket must never leak into it.
    type |= SOCK_CLOEXEC;
#endif
    const int fd = ::socket(address.ai_family, type, address.ai_protocol);
    if (fd < 0) return NO_SOCKET;
    const int flags = ::fcntl(fd, F_GETFL);
    // FD_CLOEXEC is set here as well, which covers systems without SOCK_CLOEXEC. Any failing call
    // closes the descriptor before NO_SOCKET is returned.
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0 || ::fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) {
        ::close(fd);
        return NO_SOCKET;
    }
#ifdef SO_NOSIGPIPE
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on);
#endif
    return fd;
}
#endif

#ifdef MSG_NOSIGNAL
// A peer that closes early must fail the send, not kill the launcher with SIGPIPE.
constexpr int SEND_FLAGS = MSG_NOSIGNAL;
#else
constexpr int SEND_FLAGS = 0;
#endif

int milliseconds_until(Clock::time_point deadline) {
    // Rounded up, so 0.4 ms left waits 1 ms rather than 0. Clamped, so a passed deadline gives 0
    // and a wait that returns at once, and a far deadline cannot overflow int.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<decltype(left)>(left, 0, INT_MAX));
}

enum class Readiness { ready, timed_out, failed };

// Waits for one socket within the deadline, retrying interrupted waits with the time left.
Readiness wait_for(NativeSocket socket, bool for_writing, Clock::time_point deadline) {
    while (true) {
#ifdef _WIN32
        // select, not WSAPoll: older WSAPoll does not report a refused connection.
        fd_set wanted;
        fd_set failed;
        FD_ZERO(&wanted);
        FD_ZERO(&failed);
        FD_SET(socket, &wanted);
        FD_SET(socket, &failed);
        const int ms = milliseconds_until(deadline);
        // The milliseconds are split into seconds and microseconds: 1500 ms gives {1, 500000}.
        timeval limit{ms / 1000, (ms % 1000) * 1000};
        const int result =
            ::select(0, for_writing ? nullptr : &wanted, for_writing ? &wanted : nullptr, &failed, &limit);
#else
        pollfd entry{socket, static_cast<short>(for_writing ? POLLOUT : POLLIN), 0};
        const int result = ::poll(&entry, 1, milliseconds_until(deadline));
#endif
        // Ready only means the wait ended for this socket. The caller works out whether a connect
        // succeeded.
        if (result > 0) return Readiness::ready;
        if (result == 0) return Readiness::timed_out;
        // Only an interrupted wait is retried, with the time left recomputed from the same
        // deadline. Other errors stay in last_socket_error for the caller to read.
        if (!wait_interrupted(last_socket_error())) return Readiness::failed;
    }
}

struct AddressList {
    addrinfo* first = nullptr;
    ~AddressList() {
        if (first) freeaddrinfo(first);
    }
};

// The outcome of one connection attempt: the connected socket, or why there is none.
struct Attempt {
    NativeSocket socket = NO_SOCKET;
    bool timed_out = false;
    int error = 0;
};

// The error a non-blocking connection attempt ended with, 0 when it succeeded.
int connect_result(NativeSocket socket) {
    int pending = 0;
    socklen_t length = sizeof pending;
    if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&pending), &length) != 0)
        return last_socket_error();
    return pending;
}

Attempt try_connect(const addrinfo& address, core::Timeout timeout) {
    Attempt attempt;
    const NativeSocket socket = open_socket(address);
    if (socket == NO_SOCKET) {
        attempt.error = last_socket_error();
        return attempt;
    }
    // The deadline starts again for each address, so a host with three addresses can take up to
    // three timeouts in all.
    const auto deadline = Clock::now() + timeout;
    if (::connect(socket, address.ai_addr, static_cast<socklen_t>(address.ai_addrlen)) == 0) {
        attempt.socket = socket;
        return attempt;
    }
    int code = last_socket_error();
    // A non-blocking connect usually reports in progress. Waiting for writability and then reading
    // SO_ERROR gives its real outcome.
    if (in_progress(code)) {
        switch (wait_for(socket, true, deadline)) {
            case Readiness::ready:
                code = connect_result(socket);
                break;
            case Readiness::timed_out:
                attempt.timed_out = true;
                break;
            case Readiness::failed:
                code = last_socket_error();
                break;
        }
    }
    // A timed-out attempt still holds the in-progress code, so timed_out, not code, decides the
    // outcome here.
    if (code == 0 && !attempt.timed_out) {
        attempt.socket = socket;
        return attempt;
    }
    close_socket(socket);
    attempt.error = code;
    return attempt;
}

}  // namespace

TcpConnection::TcpConnection(const std::string& host, std::uint16_t port, core::Timeout timeout)
    : socket_(NO_SOCKET), timeout_(timeout), peer_(host + ":" + std::to_string(port)) {
    start_winsock();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    AddressList addresses;
    // A development network pins the game servers' names to its own addresses, like its hosts.
    const std::string target = core::pinned_address(host);
    // The port is passed as the service string, so each resolved address already carries it.
    const int resolved = ::getaddrinfo(target.c_str(), std::to_string(port).c_str(), &hints, &addresses.first);
    if (resolved != 0) {
#ifdef _WIN32
        throw UrlError(core::os_error(resolved, "Cannot resolve " + host).what());
#else
        throw UrlError("Cannot resolve " + host + ": " + ::gai_strerror(resolved));
#endif
    }
    // Only the last attempt decides the error. If the first address refused and the last timed
    // out, a TimeoutError is thrown.
    Attempt last;
    for (const addrinfo* address = addresses.first; address; address = address->ai_next) {
        last = try_connect(*address, timeout);
        if (last.socket != NO_SOCKET) {
            socket_ = last.socket;
            return;
        }
    }
    if (last.timed_out) throw TimeoutError("Timed out connecting to " + peer_);
    throw UrlError(core::os_error(last.error, "Cannot connect to " + peer_).what());
}

TcpConnection::~TcpConnection() {
    if (socket_ != NO_SOCKET) close_socket(socket_);
}

void TcpConnection::wait_until_ready(bool for_sending) {
    // Each call gets the full timeout again, so the limit bounds each single wait, not the whole
    // transfer.
    switch (wait_for(socket_, for_sending, Clock::now() + timeout_)) {
        case Readiness::ready:
            return;
        case Readiness::timed_out:
            throw TimeoutError("Timed out waiting for " + peer_);
        case Readiness::failed:
            throw UrlError(core::os_error(last_socket_error(), "Connection to " + peer_ + " failed").what());
    }
}

void TcpConnection::send_all(std::string_view bytes) {
    while (!bytes.empty()) {
        wait_until_ready(true);
        // send and recv take an int length, so a larger buffer goes in pieces of at most INT_MAX
        // bytes.
        const int chunk = static_cast<int>(std::min<std::size_t>(bytes.size(), INT_MAX));
        const auto sent = ::send(socket_, bytes.data(), chunk, SEND_FLAGS);
        if (sent < 0) {
            const int code = last_socket_error();
            if (interrupted(code)) continue;
            throw UrlError(core::os_error(code, "Cannot send to " + peer_).what());
        }
        // A partial send is normal on a non-blocking socket. The loop waits for room and sends
        // what remains.
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
}

std::size_t TcpConnection::receive_some(char* buffer, std::size_t size) {
    while (true) {
        wait_until_ready(false);
        const int chunk = static_cast<int>(std::min<std::size_t>(size, INT_MAX));
        const auto received = ::recv(socket_, buffer, chunk, 0);
        if (received >= 0) return static_cast<std::size_t>(received);
        const int code = last_socket_error();
        if (interrupted(code)) continue;
        throw UrlError(core::os_error(code, "Cannot receive from " + peer_).what());
    }
}

}  // namespace korva::launch
