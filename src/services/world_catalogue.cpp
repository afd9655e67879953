#include "services/world_catalogue.h"

#include <fstream>

#include "core/byte_stream.h"
#include "core/limits.h"

namespace korva::services {

namespace {

// The cache file as a stream; the cache may sit in an application folder reached through a link,
// so the file is opened the ordinary way.
class StreamSource final : public core::ByteSource {
public:
    explicit StreamSource(std::istream& in) : in_(in) {}

    std::size_t read_some(char* buffer, std::size_t size) override {
        in_.read(buffer, static_cast<std::streamsize>(size));
        if (in_.bad()) throw RuntimeError("Catalogue cache is unreadable");
        return static_cast<std::size_t>(in_.gcount());
    }

private:
    std::istream& in_;
};

}  // namespace

std::optional<core::Json> read_catalogue_cache(const std::filesystem::path& path) {
    try {
        std::ifstream in(path, std::ios::binary);
        if (!in) return std::nullopt;
        StreamSource source(in);
        return core::try_parse_json(core::read_limited(source, MAX_CATALOGUE_CACHE_BYTES));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace korva::services
