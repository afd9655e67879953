/*
 * Reads one named member of an already opened mod JAR as text, with the cap applied to what the
 * member actually inflates to. read_descriptor finds the member by exact name and wraps it in a
 * ZipMemberSource. A PrefixSource in front of that source ends the stream after
 * MAX_DESCRIPTOR_BYTES + 1 bytes, and that one extra byte is how an oversized member is told apart
 * from one exactly at the cap. malformed_descriptor is the shared thrower for callers that parse
 * the text.
 */
#include "studio/jar_descriptor.h"

#include <algorithm>

#include "core/errors.h"
#include "core/limits.h"
#include "core/zip_member.h"

namespace korva::studio {
namespace {

// Ends the stream after `remaining` bytes, so a bounded read sees one byte past its limit and no
// more, however far the member goes on inflating.
class PrefixSource final : public core::ByteSource {
public:
    PrefixSource(core::ByteSource& source, std::int64_t remaining) : source_(source), remaining_(remaining) {}
    std::size_t read_some(char* buffer, std::size_t size) override {
        // Once the budget is spent, the stream reports its end even if the member would go on
        // inflating.
        if (remaining_ <= 0) return 0;
        const auto wanted =
            static_cast<std::size_t>(std::min<std::int64_t>(remaining_, static_cast<std::int64_t>(size)));
        const std::size_t count = source_.read_some(buffer, wanted);
        remaining_ -= static_cast<std::int64_t>(count);
        return count;
    }

private:
    core::ByteSource& source_;
    std::int64_t remaining_;
};

}  // namespace

bool has_member(zip_t* archive, const std::string& name) {
    return zip_name_locate(archive, name.c_str(), 0) >= 0;
}

std::optional<std::string> read_descriptor(zip_t* archive, const std::string& name, const std::string& jar_name) {
    const zip_int64_t index = zip_name_locate(archive, name.c_str(), 0);
    // A missing member is not an error: the empty optional lets the caller tell which loader's
    // descriptor is absent.
    if (index < 0) return std::nullopt;
    core::ZipMemberSource member(archive, static_cast<zip_uint64_t>(index), jar_name);
    PrefixSource bounded(member, MAX_DESCRIPTOR_BYTES + 1);
    std::string text = core::read_limited(bounded, MAX_DESCRIPTOR_BYTES + 1);
    // At most 4194305 bytes are read. A text of exactly 4194304 bytes passes, and one of 4194305
    // means the member went on, so it is refused.
    if (static_cast<std::int64_t>(text.size()) > MAX_DESCRIPTOR_BYTES)
        throw ValueError("Слишком большие метаданные мода: " + jar_name);
    return text;
}

void malformed_descriptor(const std::string& jar_name) {
    throw ValueError("Некорректные метаданные мода: " + jar_name);
}

}  // namespace korva::studio
