/*
 * Decodes and encodes whole NBT files. read_file checks the size, inflates gzip input within
 * MAX_FILE_BYTES, and hands the plain bytes to a Reader. The Reader recurses through payload,
 * compound and list while one cursor moves forward over the data and a counter caps the number of
 * values. Each count is checked against the bytes left before storage is made for it. Writer
 * mirrors the same recursion into a growing buffer, checking depth, list item kinds and the 32-bit
 * and 16-bit limits of counts and text lengths; numbers are big-endian both ways.
 */
#include "launch/nbt_io.h"

#include <bit>
#include <cstdint>
#include <limits>
#include <optional>
#include <type_traits>
#include <unordered_map>

#include "launch/gzip.h"
#include "launch/modified_utf8.h"

namespace korva::launch::nbt {

namespace {

constexpr const char* SHORT_DATA = "Повреждённый servers.dat";
constexpr const char* TOO_DEEP = "NBT nesting exceeds 512 levels";

// The unsigned integer of a number's width: numbers travel big-endian, bit for bit.
template <std::size_t Width>
struct UnsignedOf;
template <>
struct UnsignedOf<1> {
    using type = std::uint8_t;
};
template <>
struct UnsignedOf<2> {
    using type = std::uint16_t;
};
template <>
struct UnsignedOf<4> {
    using type = std::uint32_t;
};
template <>
struct UnsignedOf<8> {
    using type = std::uint64_t;
};
// Only widths 1, 2, 4 and 8 have an unsigned type, so number<T> does not compile for any other
// size.
template <class T>
using BitsOf = typename UnsignedOf<sizeof(T)>::type;

std::string unknown_tag(std::uint8_t id) {
    return "Неизвестный NBT-тег: " + std::to_string(id);
}

// The fewest payload bytes a value of each tag id takes, so that a count can be checked against
// what remains before a single item is read.
std::size_t smallest_payload(std::uint8_t id) {
    // A byte is 1; a compound needs at least its end byte, a string its 16-bit length, an array
    // its 32-bit count, a list its item id plus count (5). Long, double and every other id fall to
    // 8. A non-value id such as TAG_END reaches here only for a list announcing zero or fewer
    // items, and a negative count is refused anyway.
    switch (id) {
        case TAG_BYTE:
        case TAG_COMPOUND:
            return 1;
        case TAG_SHORT:
        case TAG_STRING:
            return 2;
        case TAG_INT:
        case TAG_FLOAT:
        case TAG_BYTE_ARRAY:
        case TAG_INT_ARRAY:
        case TAG_LONG_ARRAY:
            return 4;
        case TAG_LIST:
            return 5;
        default:
            return 8;
    }
}

// A single forward pass: at_ only grows and take never lets it pass data_.size(), so data_.size()
// - at_ is always the number of bytes left.
class Reader {
public:
    explicit Reader(std::string_view data) : data_(data) {}

    Compound root() {
        // Only the root's id byte and name are read here; compound(1) counts the root as depth 1.
        if (byte() != TAG_COMPOUND) throw DecodeError("Корневой NBT-тег не Compound");
        take(number<std::uint16_t>());  // the root name means nothing to the game
        return compound(1);
    }

private:
    std::string_view take(std::size_t count) {
        // Subtracting instead of adding keeps a huge count from wrapping: with 10 bytes left,
        // take(70000) throws rather than reading past the end.
        if (data_.size() - at_ < count) throw DecodeError(SHORT_DATA);
        const std::string_view bytes = data_.substr(at_, count);
        at_ += count;
        return bytes;
    }

    std::uint8_t byte() { return static_cast<std::uint8_t>(take(1)[0]); }

    template <class T>
    T number() {
        BitsOf<T> bits = 0;
        // Bytes are shifted in most significant first, so 12 34 becomes 0x1234; bit_cast then
        // reinterprets the bits, so signed values and floats come back exactly as written.
        for (char c : take(sizeof(T))) bits = static_cast<BitsOf<T>>(bits << 8 | static_cast<std::uint8_t>(c));
        return std::bit_cast<T>(bits);
    }

    // A signed 32-bit count of items of at least `item_bytes` each, refused when negative or when
    // the rest of the data could not hold that many.
    std::size_t count(std::size_t item_bytes) { return fitting(number<std::int32_t>(), item_bytes); }

    std::size_t fitting(std::int32_t announced, std::size_t item_bytes) const {
        if (announced < 0) throw DecodeError(SHORT_DATA);
        const auto items = static_cast<std::size_t>(announced);
        // Dividing the remainder avoids an overflowing multiplication: with 10 bytes left and
        // 4-byte items at most 2 fit, so an announced 3 is refused before any vector is sized.
        if (items > (data_.size() - at_) / item_bytes) throw DecodeError(SHORT_DATA);
        return items;
    }

    void count_value() {
        // Called once per payload, so compound members and list items count but array elements do
        // not; a repeated member name counts each time it appears.
        if (++values_ > MAX_VALUES) throw DecodeError("NBT data holds too many values");
    }

    std::string text() {
        // The length prefix is unsigned 16-bit, so one text holds at most 65535 encoded bytes.
        const std::string_view bytes = take(number<std::uint16_t>());
        std::optional<std::string> decoded = decode_modified_utf8(bytes);
        if (!decoded) throw DecodeError("NBT text is not valid modified UTF-8");
        return std::move(*decoded);
    }

    template <class T>
    std::vector<T> array() {
        // Sized at once: count has already proved the remaining data can hold that many elements.
        std::vector<T> items(count(sizeof(T)));
        for (T& item : items) item = number<T>();
        return items;
    }

    Compound compound(std::size_t depth) {
        // Depth counts compounds and lists together; one at depth 513 is refused before any of its
        // bytes are read.
        if (depth > MAX_DEPTH) throw DecodeError(TOO_DEEP);
        Compound result;
        // A repeated name keeps its first place and its last value, as a map would; looked up
        // by hash, so a compound of many members costs no quadratic search.
        std::unordered_map<std::string, std::size_t> positions;
        while (true) {
            const std::uint8_t id = byte();
            if (id == TAG_END) return result;
            std::string name = text();
            Tag value = payload(id, depth);
            const auto [place, fresh] = positions.try_emplace(name, result.members.size());
            if (fresh)
                result.members.push_back(Member{std::move(name), std::move(value)});
            else
                result.members[place->second].value = std::move(value);
        }
    }

    List list(std::size_t depth) {
        if (depth > MAX_DEPTH) throw DecodeError(TOO_DEEP);
        List result;
        result.item_id = byte();
        const std::int32_t announced = number<std::int32_t>();
        // A non-empty list must name a value tag; an empty one keeps whatever id it carried, so
        // the file rewrites unchanged.
        if (announced > 0 && !is_value_tag(result.item_id)) throw DecodeError(unknown_tag(result.item_id));
        const std::size_t items = fitting(announced, smallest_payload(result.item_id));
        // Grown one item at a time: each item is read before the next is made room for.
        for (std::size_t i = 0; i < items; ++i) result.items.push_back(payload(result.item_id, depth));
        return result;
    }

    Tag payload(std::uint8_t id, std::size_t depth) {
        count_value();
        switch (id) {
            case TAG_BYTE:
                return Tag{number<std::int8_t>()};
            case TAG_SHORT:
                return Tag{number<std::int16_t>()};
            case TAG_INT:
                return Tag{number<std::int32_t>()};
            case TAG_LONG:
                return Tag{number<std::int64_t>()};
            case TAG_FLOAT:
                return Tag{number<float>()};
            case TAG_DOUBLE:
                return Tag{number<double>()};
            case TAG_BYTE_ARRAY:
                return Tag{array<std::int8_t>()};
            case TAG_STRING:
                return Tag{text()};
            case TAG_LIST:
                // Only lists and compounds go one level deeper; numbers, text and arrays do not
                // count toward depth.
                return Tag{list(depth + 1)};
            case TAG_COMPOUND:
                return Tag{compound(depth + 1)};
            case TAG_INT_ARRAY:
                return Tag{array<std::int32_t>()};
            case TAG_LONG_ARRAY:
                return Tag{array<std::int64_t>()};
            default:
                throw DecodeError(unknown_tag(id));
        }
    }

    std::string_view data_;
    // Offset of the next unread byte.
    std::size_t at_ = 0;
    // Payloads read so far, checked against MAX_VALUES.
    std::size_t values_ = 0;
};

// Appends in the order Reader consumes. root moves the buffer out, so each Writer writes one file.
class Writer {
public:
    std::string root(const Compound& value) {
        out_ += static_cast<char>(TAG_COMPOUND);
        // An empty root name: the 16-bit length 0 and no bytes.
        number<std::uint16_t>(0);
        compound(value, 1);
        return std::move(out_);
    }

private:
    template <class T>
    void number(T value) {
        const auto bits = std::bit_cast<BitsOf<T>>(value);
        // Highest byte first: for uint16 0x1234 the shifts are 8 then 0, writing 12 then 34.
        for (int shift = 8 * (sizeof(T) - 1); shift >= 0; shift -= 8) out_ += static_cast<char>(bits >> shift & 0xFF);
    }

    void count(std::size_t items) {
        // Counts are signed 32-bit in the file, so more than 2147483647 items cannot be written.
        if (items > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
            throw ValueError("NBT value is too large");
        number<std::int32_t>(static_cast<std::int32_t>(items));
    }

    void text(std::string_view value) {
        const std::string encoded = encode_modified_utf8(value);
        // The limit applies to the encoded length: a character outside the Basic Multilingual
        // Plane takes six bytes here, so text can overflow even when its UTF-8 is shorter than
        // 65535 bytes.
        if (encoded.size() > std::numeric_limits<std::uint16_t>::max()) throw ValueError("NBT text is too long");
        number<std::uint16_t>(static_cast<std::uint16_t>(encoded.size()));
        out_ += encoded;
    }

    template <class T>
    void array(const std::vector<T>& items) {
        count(items.size());
        for (T item : items) number<T>(item);
    }

    void compound(const Compound& value, std::size_t depth) {
        if (depth > MAX_DEPTH) throw ValueError(TOO_DEEP);
        for (const Member& member : value.members) {
            // The id comes from the variant alternative, so each member is written with the kind
            // it actually holds.
            out_ += static_cast<char>(member.value.id());
            text(member.name);
            payload(member.value, depth);
        }
        out_ += static_cast<char>(TAG_END);
    }

    void list(const List& value, std::size_t depth) {
        if (depth > MAX_DEPTH) throw ValueError(TOO_DEEP);
        // Mirrors the reader: an empty list may carry any item id, TAG_END included.
        if (!value.items.empty() && !is_value_tag(value.item_id)) throw ValueError(unknown_tag(value.item_id));
        out_ += static_cast<char>(value.item_id);
        count(value.items.size());
        for (const Tag& item : value.items) {
            // The file stores one id for all items, so each must hold the declared kind.
            if (item.id() != value.item_id) throw ValueError("NBT list items differ from its item tag");
            payload(item, depth);
        }
    }

    void payload(const Tag& tag, std::size_t depth) {
        std::visit(
            [&](const auto& value) {
                using T = std::decay_t<decltype(value)>;
                // The arithmetic alternatives are the six number kinds, so the final branch is
                // reached only by the three array kinds.
                if constexpr (std::is_arithmetic_v<T>)
                    number<T>(value);
                else if constexpr (std::is_same_v<T, std::string>)
                    text(value);
                else if constexpr (std::is_same_v<T, List>)
                    list(value, depth + 1);
                else if constexpr (std::is_same_v<T, Compound>)
                    compound(value, depth + 1);
                else
                    array(value);
            },
            tag.value);
    }

    std::string out_;
};

}  // namespace

Compound read_file(std::string_view bytes) {
    // Checked on the raw input before any inflating; gunzip gets the same cap for the inflated
    // size.
    if (bytes.size() > MAX_FILE_BYTES) throw DecodeError("NBT file exceeds its size limit");
    // Without the gzip signature the bytes are read as plain NBT.
    if (!has_gzip_signature(bytes)) return Reader(bytes).root();
    std::string plain;
    try {
        plain = gunzip(bytes, MAX_FILE_BYTES);
    } catch (const ValueError& error) {
        // Re-thrown as DecodeError with the same message, so callers see every bad-data failure as
        // one type.
        throw DecodeError(error.what());
    }
    return Reader(plain).root();
}

std::string write_file(const Compound& root) {
    // The output is never compressed, whatever form the file was read in.
    return Writer().root(root);
}

}  // namespace korva::launch::nbt
