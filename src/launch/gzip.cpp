#include "launch/gzip.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

#include "core/errors.h"

namespace korva::launch {

namespace {

constexpr std::size_t OUTPUT_BLOCK = 64 * 1024;
constexpr int GZIP_ONLY_WINDOW = 16 + MAX_WBITS;

class Inflater {
public:
    Inflater() {
        if (inflateInit2(&stream_, GZIP_ONLY_WINDOW) != Z_OK) throw ValueError("Invalid gzip data");
    }
    ~Inflater() { inflateEnd(&stream_); }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    z_stream& stream() { return stream_; }

private:
    z_stream stream_{};
};

}  // namespace

bool has_gzip_signature(std::string_view bytes) {
    return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1F &&
           static_cast<unsigned char>(bytes[1]) == 0x8B;
}

std::string gunzip(std::string_view data, std::size_t limit) {
    // zlib counts input in 32-bit units; the callers read files far below that.
    if (data.size() > UINT_MAX) throw ValueError("Invalid gzip data");
    Inflater inflater;
    z_stream& stream = inflater.stream();
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    std::string out;
    while (true) {
        // One byte past the limit is room enough to notice that the limit was passed.
        const std::size_t room = std::min(OUTPUT_BLOCK, limit + 1 - out.size());
        const std::size_t before = out.size();
        out.resize(before + room);
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + before);
        stream.avail_out = static_cast<uInt>(room);
        const int result = inflate(&stream, Z_NO_FLUSH);
        out.resize(before + room - stream.avail_out);
        if (out.size() > limit) throw ValueError("Decompressed data exceeds its size limit");
        if (result == Z_STREAM_END) {
            const std::string_view rest(reinterpret_cast<const char*>(stream.next_in), stream.avail_in);
            if (!has_gzip_signature(rest)) return out;
            if (inflateReset(&stream) != Z_OK) throw ValueError("Invalid gzip data");
            continue;
        }
        // Z_BUF_ERROR here means the input ran out before the member ended: truncated data.
        if (result != Z_OK) throw ValueError("Invalid gzip data");
    }
}

}  // namespace korva::launch
