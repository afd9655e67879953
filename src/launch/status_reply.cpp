#include "launch/status_reply.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "core/errors.h"
#include "core/utf8.h"
#include "launch/ping_protocol.h"
#include "launch/varint.h"

namespace korva::launch {

namespace {

constexpr std::uint64_t STATUS_RESPONSE_PACKET = 0;

// The reply, taken in blocks but handed out byte by byte for VarInts and as a whole for the
// status text.
class ReplyReader {
public:
    explicit ReplyReader(core::ByteSource& source) : source_(source) {}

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
    // True when at least one byte is buffered; false at the end of the stream.
    bool fill() {
        if (start_ < end_) return true;
        start_ = 0;
        end_ = source_.read_some(buffer_.data(), buffer_.size());
        return end_ > 0;
    }

    core::ByteSource& source_;
    std::array<char, 16 * 1024> buffer_{};
    std::size_t start_ = 0;
    std::size_t end_ = 0;
};

}  // namespace

std::string read_status_text(core::ByteSource& reply) {
    ReplyReader reader(reply);
    reader.varint();  // the frame length says nothing the fields below do not
    if (reader.varint() != STATUS_RESPONSE_PACKET) throw ValueError("Неожиданный ответ сервера");
    const std::uint64_t length = reader.varint();
    if (length > MAX_STATUS_BYTES) throw ValueError("Ответ сервера слишком большой");
    return reader.exactly(static_cast<std::size_t>(length));
}

core::Json parse_status_text(const std::string& text) {
    if (!core::is_valid_utf8(text)) throw ValueError("Server status is not valid UTF-8");
    return core::parse_json(text);
}

}  // namespace korva::launch
