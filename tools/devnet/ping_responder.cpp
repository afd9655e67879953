/*
 * Serves the launcher's server-list status exchange on a listening socket, one client at a time on
 * a single background thread. The constructor binds and listens, then starts serve, which polls
 * the listener and hands each accepted connection to answer. answer reads length-prefixed frames
 * through read_frame, calls the status callback for the reply body, and echoes a following ping.
 * Any read that stalls or ends early throws Closed, which drops just that client.
 */
#include "devnet/ping_responder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "launch/varint.h"

namespace korva::devnet {

namespace {

// Each single byte gets its own wait, so one frame of N bytes can take up to N times this.
constexpr int WAIT_MS = 2000;
constexpr std::uint64_t MAX_FRAME = 4096;

// Thrown only to unwind out of a client's exchange, so it carries no data.
struct Closed {};

// Reads exactly one byte within the wait, else gives up on the client.
std::uint8_t read_byte(int client) {
    pollfd ready{client, POLLIN, 0};
    if (::poll(&ready, 1, WAIT_MS) != 1) throw Closed{};
    unsigned char byte = 0;
    if (::recv(client, &byte, 1, 0) != 1) throw Closed{};
    return byte;
}

std::string read_frame(int client) {
    std::uint64_t length = launch::read_varint([client] { return read_byte(client); });
    // Rejecting length 0 means every returned frame has at least one byte, which lets answer index
    // it without a size check.
    if (length == 0 || length > MAX_FRAME) throw Closed{};
    std::string frame;
    while (frame.size() < length) frame += static_cast<char>(read_byte(client));
    return frame;
}

void send_frame(int client, const std::string& payload) {
    std::string out;
    // The varint carries the payload length, and the payload follows it directly.
    launch::append_varint(out, static_cast<std::uint32_t>(payload.size()));
    out += payload;
    std::size_t sent = 0;
    while (sent < out.size()) {
        // MSG_NOSIGNAL makes a peer that already hung up return an error here instead of raising
        // SIGPIPE and ending the process.
        ssize_t n = ::send(client, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) throw Closed{};
        sent += static_cast<std::size_t>(n);
    }
}

}  // namespace

PingResponder::PingResponder(std::string address, std::uint16_t port, std::function<core::Json()> status)
    : status_(std::move(status)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int yes = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(port);
    // The listener is started only after bind and listen succeed, so a throw leaves no thread to
    // join.
    if (listener_ < 0 || ::inet_pton(AF_INET, address.c_str(), &where.sin_addr) != 1 ||
        ::bind(listener_, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 || ::listen(listener_, 16) != 0) {
        if (listener_ >= 0) ::close(listener_);
        throw std::runtime_error("cannot listen on " + address + ":" + std::to_string(port) + " for a game server");
    }
    thread_ = std::thread([this] { serve(); });
}

PingResponder::~PingResponder() {
    // serve sees the flag within one 100 ms poll, but a client already being answered is finished
    // first, which can take several of its byte waits.
    stop_ = true;
    thread_.join();
    ::close(listener_);
}

void PingResponder::serve() {
    while (!stop_) {
        pollfd ready{listener_, POLLIN, 0};
        // The short poll lets the loop check stop_ regularly even when nobody connects.
        if (::poll(&ready, 1, 100) != 1) continue;
        int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        try {
            answer(client);
        } catch (const Closed&) {
        } catch (const std::exception&) {
        }
        ::close(client);
    }
}

void PingResponder::answer(int client) {
    // Handshake (packet 0 asking for the status state), then the status request (packet 0).
    std::string handshake = read_frame(client);
    // Needs packet id 0 first and 1 as the final byte; anything else is closed without a reply.
    if (handshake[0] != 0 || handshake.back() != 1) return;
    std::string request = read_frame(client);
    if (request != std::string(1, '\0')) return;
    std::string text = status_().dump();
    // The reply is packet id 0, then the JSON text's length as a varint, then the text.
    std::string payload(1, '\0');
    launch::append_varint(payload, static_cast<std::uint32_t>(text.size()));
    payload += text;
    send_frame(client, payload);
    // Counted once the status reply is sent, whether or not a ping follows.
    ++answered_;
    // A client that goes on with a ping gets its pong back; the launcher's status check stops here.
    try {
        std::string ping = read_frame(client);
        // A 9-byte frame starting with id 1 is sent back unchanged as the pong.
        if (ping.size() == 9 && ping[0] == 1) send_frame(client, ping);
    } catch (const Closed&) {
    }
}

}  // namespace korva::devnet
