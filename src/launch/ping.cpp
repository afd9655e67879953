#include "launch/ping.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/errors.h"
#include "launch/ping_protocol.h"
#include "launch/status_reply.h"
#include "launch/tcp_connection.h"

namespace korva::launch {

namespace {

// The connection as the stream the reply is read from.
class ConnectionSource final : public core::ByteSource {
public:
    explicit ConnectionSource(TcpConnection& connection) : connection_(connection) {}
    std::size_t read_some(char* buffer, std::size_t size) override { return connection_.receive_some(buffer, size); }

private:
    TcpConnection& connection_;
};

// The status text, read within the limits; the connection is closed before it is decoded.
std::string status_text(const ServerAddress& address, core::Timeout timeout) {
    TcpConnection connection(address.host, address.port, timeout);
    connection.send_all(status_request(address));
    ConnectionSource reply(connection);
    return read_status_text(reply);
}

// A whole number from 0 to 2^31-1, anything else 0: the reply comes from any server on the
// network, so an absurd value must not reach the window.
std::int64_t count_of(const core::Json& players, std::string_view key) {
    const core::Json* value = core::member(players, key);
    if (!value || !value->is_number()) return 0;
    // Every integer in range converts to a double exactly; anything outside is refused anyway.
    const double number = value->get<double>();
    const bool whole = number >= 0 && number <= 2147483647.0 && std::trunc(number) == number;
    return whole ? static_cast<std::int64_t>(number) : 0;
}

}  // namespace

core::Json ping(std::string_view address, core::Timeout timeout) {
    const ServerAddress server = parse_server_address(address);
    const std::string text = status_text(server, timeout);
    return parse_status_text(text);
}

PlayerCount player_count(const core::Json& status) {
    const core::Json* players = core::member(status, "players");
    if (!players || !players->is_object()) return {};
    return PlayerCount{count_of(*players, "online"), count_of(*players, "max")};
}

}  // namespace korva::launch
