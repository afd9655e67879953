/*
 * Reads a server address into a host and a port, and builds the exact bytes of a status ping.
 * parse_server_address trims the text, splits it at the first colon and hands the port text to
 * parse_port. status_request builds the handshake body with VarInts, puts its length in front,
 * then appends the fixed status request.
 */
#include "launch/ping_protocol.h"

#include <algorithm>
#include <limits>

#include "core/ascii.h"
#include "core/errors.h"
#include "launch/varint.h"

namespace korva::launch {

namespace {

constexpr std::uint32_t HANDSHAKE_PACKET = 0;
constexpr std::uint32_t NEXT_STATE_STATUS = 1;
// Spelled with its length: the second byte is NUL.
constexpr std::string_view STATUS_REQUEST("\x01\x00", 2);

std::uint16_t parse_port(std::string_view text) {
    const auto invalid = [&] { return ValueError("Invalid server port: " + std::string(text)); };
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        throw invalid();
    std::uint32_t port = 0;
    for (char digit : text) {
        port = port * 10 + static_cast<std::uint32_t>(digit - '0');
        // Checked after each digit, so a long run such as 99999999999 fails as soon as it passes
        // 65535, before the uint32_t could wrap.
        if (port > std::numeric_limits<std::uint16_t>::max()) throw invalid();
    }
    return static_cast<std::uint16_t>(port);
}

}  // namespace

ServerAddress parse_server_address(std::string_view address) {
    const std::string_view text = core::ascii_trim(address);
    const std::size_t colon = text.find(':');
    // With no colon, substr(0, npos) keeps the whole text and the default port stays. With a
    // leading colon the host is empty and the address is rejected.
    ServerAddress result{std::string(text.substr(0, colon)), DEFAULT_SERVER_PORT};
    if (result.host.empty()) throw ValueError("Invalid server address: " + std::string(address));
    if (colon != std::string_view::npos) result.port = parse_port(text.substr(colon + 1));
    return result;
}

std::string status_request(const ServerAddress& address) {
    std::string handshake;
    append_varint(handshake, HANDSHAKE_PACKET);
    append_varint(handshake, STATUS_PROTOCOL_VERSION);
    append_varint(handshake, static_cast<std::uint32_t>(address.host.size()));
    handshake += address.host;
    handshake += static_cast<char>(address.port >> 8);
    handshake += static_cast<char>(address.port & 0xFF);
    append_varint(handshake, NEXT_STATE_STATUS);

    std::string request;
    // The length prefix counts only the handshake body, so the body is built in its own string
    // first.
    append_varint(request, static_cast<std::uint32_t>(handshake.size()));
    request += handshake;
    request += STATUS_REQUEST;
    return request;
}

}  // namespace korva::launch
