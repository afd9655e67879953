/*
 * Tests the modified UTF-8 codec and the NBT file reader and writer. Fixture files, in plain and
 * gzip form, must read back and rewrite to known bytes. Helpers build hostile byte streams: roots
 * with chosen members, lists nested to a set depth, and gzip streams that grow huge when
 * decompressed. Each of these must fail with a DecodeError naming the fault, and data the format
 * cannot hold must fail with a ValueError when written.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "core/core_test_helpers.h"
#include "launch/launch_test_helpers.h"
#include "launch/modified_utf8.h"
#include "launch/nbt.h"
#include "launch/nbt_io.h"

namespace korva::launch {
namespace {

using namespace std::string_literals;
using core::test_helpers::expect_error;
using test_helpers::bytes;
using test_helpers::fixture;

// The message expected whenever the data ends early, including when a length, negative or huge,
// points past the end of the data.
const std::string SHORT_DATA = "Повреждённый servers.dat";

TEST(ModifiedUtf8, RoundTripsTheGameEncoding) {
    struct Case {
        std::string text;
        std::string encoded;
    };
    // NUL becomes C0 80 so that no zero byte appears. A character outside the basic plane becomes
    // two three-byte surrogate halves (6 bytes). Other characters keep their usual UTF-8 bytes.
    const std::vector<Case> cases = {
        {"", ""},
        {"KORVA", "KORVA"},
        {std::string("a\0b", 3), bytes({'a', 0xC0, 0x80, 'b'})},
        {"é€", "é€"},
        {"😀", bytes({0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80})},
        // A lone surrogate half, which a Java string may hold, survives in its three-byte form.
        {bytes({0xED, 0xA0, 0x80}), bytes({0xED, 0xA0, 0x80})},
    };
    // Each case is checked both ways, so encoding and decoding are exact inverses on these inputs.
    for (const Case& c : cases) {
        EXPECT_EQ(encode_modified_utf8(c.text), c.encoded) << c.text;
        EXPECT_EQ(decode_modified_utf8(c.encoded), c.text) << c.text;
    }
}

TEST(ModifiedUtf8, AcceptsPlainUtf8AndRefusesWhatIsNotText) {
    // The decoder also takes the standard four-byte form and a raw NUL byte, although the encoder
    // never produces either.
    EXPECT_EQ(decode_modified_utf8("\xF0\x9F\x98\x80"), "😀");
    EXPECT_EQ(decode_modified_utf8(std::string("\0", 1)), std::string("\0", 1));
    // These fail to decode: an invalid lead byte, a lone continuation byte, a three-byte sequence
    // cut short and a five-byte lead.
    for (const std::string& bad : {bytes({0xFF}), bytes({0x80}), bytes({0xE2, 0x82}), bytes({0xF8, 0x88, 0x80, 0x80})})
        EXPECT_EQ(decode_modified_utf8(bad), std::nullopt);
    // The encoder throws on input that is not valid UTF-8, such as a lead byte with no
    // continuation byte.
    expect_error<ValueError>([] { encode_modified_utf8("\xC3"); }, "Text is not valid UTF-8");
}

TEST(NbtFile, ReadsAndRewritesEveryTagTypeAsTheGameWroteIt) {
    for (const char* name : {"all-types-named-plain.dat", "all-types-named-gzip.dat"}) {
        const nbt::Compound root = nbt::read_file(fixture(name));
        // The plain and the gzip fixture must both rewrite to the same bytes.
        EXPECT_EQ(nbt::write_file(root), fixture("all-types.dat")) << name;
        EXPECT_EQ(*nbt::string_value(root.find("text")), "nul\0 é € 😀 \xED\xA0\x80"s) << name;
        EXPECT_EQ(std::get<float>(root.find("float")->value), -0.0f);
        // An empty list still keeps its declared item type.
        EXPECT_EQ(std::get<nbt::List>(root.find("emptyIntList")->value).item_id, nbt::TAG_INT);
    }
}

// 0A 00 00, then the given members, then the end of the root compound.
std::string root_with(const std::string& members) {
    // 0A is the compound tag and 00 00 its empty two-byte name length; the final 00 is the end tag
    // that closes the root.
    return bytes({0x0A, 0x00, 0x00}) + members + bytes({0x00});
}

// A root holding `levels` lists nested in one another below a member named "x".
std::string nested_lists(int levels) {
    // Starts a list tag named "x". Each further level adds item type 09 (list) and a count of 1 to
    // the list before it. The innermost list has item type 00 and count 0, giving `levels` lists
    // in all.
    std::string body = bytes({0x09, 0x00, 0x01, 'x'});
    for (int level = 1; level < levels; ++level) body += bytes({0x09, 0x00, 0x00, 0x00, 0x01});
    body += bytes({0x00, 0x00, 0x00, 0x00, 0x00});
    return root_with(body);
}

// Produces a gzip stream (16 + MAX_WBITS selects the gzip wrapper) of the prefix followed by
// zeros. The zeros are fed in 1 MiB pieces, so the full input never sits in memory, and zero_bytes
// is rounded up to whole pieces.
std::string gzip(const std::string& plain_prefix, std::size_t zero_bytes) {
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out;
    std::vector<char> buffer(64 * 1024);
    const std::string zeros(1024 * 1024, '\0');
    // Drains deflate's output into the 64 KiB buffer, looping while a call fills the buffer
    // completely, since a full buffer may mean more output is pending.
    auto feed = [&](const std::string& input, int flush) {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
        stream.avail_in = static_cast<uInt>(input.size());
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
            stream.avail_out = static_cast<uInt>(buffer.size());
            deflate(&stream, flush);
            out.append(buffer.data(), buffer.size() - stream.avail_out);
        } while (stream.avail_out == 0);
    };
    feed(plain_prefix, Z_NO_FLUSH);
    for (std::size_t done = 0; done < zero_bytes; done += zeros.size()) feed(zeros, Z_NO_FLUSH);
    // Finishing with empty input flushes what remains and writes the gzip trailer.
    feed("", Z_FINISH);
    deflateEnd(&stream);
    return out;
}

TEST(NbtFile, RefusesHostileInputWithoutReadingPastIt) {
    struct Case {
        const char* what;
        std::string data;
        std::string message;
    };
    // A count of 0x7FFFFFFF, far more than the data can hold, which must be refused before
    // anything that size is allocated.
    const std::string huge_count = bytes({0x7F, 0xFF, 0xFF, 0xFF});
    // The "too many values" case is complete: it states 0x40000 = 262144 byte items and supplies
    // all 262144 bytes, so only the value limit can refuse it. The gzip bomb names a byte array of
    // 0x7FFFFFFF bytes followed by 40 MiB of zeros.
    const std::vector<Case> cases = {
        {"empty file", "", SHORT_DATA},
        {"root of another kind", bytes({0x08, 0x00, 0x00, 0x00, 0x00}), "Корневой NBT-тег не Compound"},
        {"root without its end", bytes({0x0A, 0x00, 0x00, 0x01, 0x00, 0x01, 'b', 0x05}), SHORT_DATA},
        {"undefined tag", root_with(bytes({0x0D, 0x00, 0x01, 'x'})), "Неизвестный NBT-тег: 13"},
        {"negative byte array length", root_with(bytes({0x07, 0x00, 0x01, 'a', 0xFF, 0xFF, 0xFF, 0xFF})), SHORT_DATA},
        {"negative list count", root_with(bytes({0x09, 0x00, 0x01, 'l', 0x01, 0x80, 0x00, 0x00, 0x00})), SHORT_DATA},
        {"int array beyond the data", root_with(bytes({0x0B, 0x00, 0x01, 'i'}) + huge_count), SHORT_DATA},
        {"long array beyond the data", root_with(bytes({0x0C, 0x00, 0x01, 'i'}) + huge_count), SHORT_DATA},
        {"list of compounds beyond the data", root_with(bytes({0x09, 0x00, 0x01, 'l', 0x0A}) + huge_count), SHORT_DATA},
        {"string beyond the data", root_with(bytes({0x08, 0x00, 0x01, 's', 0xFF, 0xFF, 'a'})), SHORT_DATA},
        {"items of no type", root_with(bytes({0x09, 0x00, 0x01, 'l', 0x00, 0x00, 0x00, 0x00, 0x01})),
         "Неизвестный NBT-тег: 0"},
        {"text that is not text", root_with(bytes({0x08, 0x00, 0x01, 's', 0x00, 0x01, 0xFF})),
         "NBT text is not valid modified UTF-8"},
        {"nesting past 512 levels", nested_lists(512), "NBT nesting exceeds 512 levels"},
        {"too many values",
         root_with(bytes({0x09, 0x00, 0x01, 'l', 0x01, 0x00, 0x04, 0x00, 0x00}) + std::string(0x40000, '\0')),
         "NBT data holds too many values"},
        {"truncated gzip", fixture("match-address-gzip.dat").substr(0, 60), "Invalid gzip data"},
        {"gzip bomb", gzip(bytes({0x0A, 0x00, 0x00, 0x07, 0x00, 0x01, 'b', 0x7F, 0xFF, 0xFF, 0xFF}), 40 << 20),
         "Decompressed data exceeds its size limit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case must throw DecodeError with exactly its message, including the empty input.
        expect_error<nbt::DecodeError>([&] { nbt::read_file(c.data); }, c.message);
    }
    // The deepest nesting that is accepted, so the refusal above is the limit and not a bug.
    EXPECT_NO_THROW(nbt::read_file(nested_lists(511)));
}

TEST(NbtFile, RefusesToWriteWhatTheFormatCannotHold) {
    nbt::Compound root;
    // A list whose item tag is 13, an id the writer does not know.
    root.set("l", nbt::Tag{nbt::List{13, {nbt::Tag{std::int8_t{1}}}}});
    expect_error<ValueError>([&] { nbt::write_file(root); }, "Неизвестный NBT-тег: 13");
    // A list declared as bytes that holds a 16-bit value.
    root.set("l", nbt::Tag{nbt::List{nbt::TAG_BYTE, {nbt::Tag{std::int16_t{1}}}}});
    expect_error<ValueError>([&] { nbt::write_file(root); }, "NBT list items differ from its item tag");
    // 70000 bytes is more than 65535, the largest length a two-byte string length can state.
    root.set("l", nbt::Tag{std::string(70000, 'a')});
    expect_error<ValueError>([&] { nbt::write_file(root); }, "NBT text is too long");
}

}  // namespace
}  // namespace korva::launch
