#include "launch/ping.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "core/errors.h"
#include "core/utf8.h"
#include "launch/ping_protocol.h"
#include "launch/tcp_connection.h"
#include "launch/varint.h"

namespace korva::launch {

namespace {

constexpr std::uint64_t STATUS_RESPONSE_PACKET = 0;

// The server's reply, taken in blocks but handed out byte by byte for VarInts and as a whole for
// the status text.
class ReplyReader {
public:
    explicit ReplyReader(TcpConnection& connection) : connection_(connection) {}

    std::uint64_t varint() {
        return read_varint([this] {
            if (!fill()) throw ValueError("Сервер закрыл соединение");
            return static_cast<std::uint8_t>(buffer_[start_++]);
        });
    }

    std::string exactly(std::size_t count) {
        std::string bytes;
        bytes.reserve(count);
        while (bytes.size() < count) {
            if (!fill()) throw ValueError("Неполный ответ сервера");
            const std::size_t take = std::min(count - bytes.size(), end_ - start_);
            bytes.append(buffer_.data() + start_, take);
            start_ += take;
        }
        return bytes;
    }

private:
    // True when at least one byte is buffered; false when the server closed the connection.
    bool fill() {
        if (start_ < end_) return true;
        start_ = 0;
        end_ = connection_.receive_some(buffer_.data(), buffer_.size());
        return end_ > 0;
    }

    TcpConnection& connection_;
    std::array<char, 16 * 1024> buffer_{};
    std::size_t start_ = 0;
    std::size_t end_ = 0;
};

// The status text, read within the limits; the connection is closed before it is decoded.
std::string status_text(const ServerAddress& address, core::Timeout timeout) {
    TcpConnection connection(address.host, address.port, timeout);
    connection.send_all(status_request(address));
    ReplyReader reply(connection);
    reply.varint();  // the frame length says nothing the fields below do not
    if (reply.varint() != STATUS_RESPONSE_PACKET) throw ValueError("Неожиданный ответ сервера");
    const std::uint64_t length = reply.varint();
    if (length > MAX_STATUS_BYTES) throw ValueError("Ответ сервера слишком большой");
    return reply.exactly(static_cast<std::size_t>(length));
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
    if (!core::is_valid_utf8(text)) throw ValueError("Server status is not valid UTF-8");
    return core::parse_json(text);
}

PlayerCount player_count(const core::Json& status) {
    const core::Json* players = core::member(status, "players");
    if (!players || !players->is_object()) return {};
    return PlayerCount{count_of(*players, "online"), count_of(*players, "max")};
}

}  // namespace korva::launch
