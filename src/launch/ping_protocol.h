#pragma once
// What the status ping says to a game server, and how a server address is read. Kept apart from
// the connection so that the exact bytes can be checked without a network.

#include <cstdint>
#include <string>
#include <string_view>

namespace korva::launch {

inline constexpr std::uint16_t DEFAULT_SERVER_PORT = 25565;
// The protocol of game versions 1.21 and 1.21.1, sent whatever the pinged server runs: the
// status exchange is the same in every version.
inline constexpr std::uint32_t STATUS_PROTOCOL_VERSION = 767;
// Largest status text accepted from a server.
inline constexpr std::uint64_t MAX_STATUS_BYTES = 1024 * 1024;

struct ServerAddress {
    std::string host;
    std::uint16_t port = DEFAULT_SERVER_PORT;

    bool operator==(const ServerAddress&) const = default;
};

// A host, or a host and a port joined by the first colon, white space around it ignored; without
// a colon the port is 25565. Throws ValueError "Invalid server address: {address}" for an empty
// host, and "Invalid server port: {port}" for a port that is not a decimal number from 0 to 65535.
ServerAddress parse_server_address(std::string_view address);

// The bytes sent in one write: the handshake frame (packet 0, the protocol version, the host as
// UTF-8, the port big-endian, next state 1) and the status request 01 00.
std::string status_request(const ServerAddress& address);

}  // namespace korva::launch
