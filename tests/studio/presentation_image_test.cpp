// Presentation pictures as large as the studio accepts load whole, whatever the image reader's
// own default ceiling on allocations.

#include <gtest/gtest.h>
#include <zlib.h>

#include <QImageReader>
#include <cstdint>
#include <string>

#include "studio/presentation_image.h"
#include "support/temp_dir.h"

namespace korva::studio {
namespace {

void append_be32(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xff);
}

void append_chunk(std::string& out, const char* type, const std::string& data) {
    append_be32(out, static_cast<std::uint32_t>(data.size()));
    const std::string typed = std::string(type, 4) + data;
    out += typed;
    append_be32(out, static_cast<std::uint32_t>(
                         crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()))));
}

// A black 8-bit RGB PNG, its rows deflated one at a time so the test never holds the raw picture.
std::string black_png(std::uint32_t width, std::uint32_t height) {
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    append_be32(header, width);
    append_be32(header, height);
    header += std::string("\x08\x02\x00\x00\x00", 5);
    append_chunk(png, "IHDR", header);
    z_stream stream{};
    deflateInit(&stream, Z_BEST_SPEED);
    const std::string row(1 + std::size_t{width} * 3, '\0');  // filter byte, then the pixels
    std::string compressed;
    char buffer[1 << 16];
    for (std::uint32_t y = 0; y < height; ++y) {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.data()));
        stream.avail_in = static_cast<uInt>(row.size());
        const int flush = y + 1 == height ? Z_FINISH : Z_NO_FLUSH;
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof buffer;
            deflate(&stream, flush);
            compressed.append(buffer, sizeof buffer - stream.avail_out);
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    append_chunk(png, "IDAT", compressed);
    append_chunk(png, "IEND", "");
    return png;
}

TEST(PresentationImage, PicturesPastTheReadersDefaultCeilingLoadWhole) {
    test::TempDir dir;
    // 36 million pixels: 137 MiB decoded, past the reader's default of 128 MiB.
    test::write_text(dir / "banner.png", black_png(8000, 4500));
    const QImage picture = read_presentation_image(dir / "banner.png");
    EXPECT_EQ(picture.size(), QSize(8000, 4500));
    EXPECT_GE(QImageReader::allocationLimit(), 382);

    EXPECT_EQ(image_size(dir / "banner.png"), QSize(8000, 4500));
    test::write_text(dir / "huge.png", black_png(12000, 9000));
    EXPECT_EQ(image_size(dir / "huge.png"), QSize(12000, 9000));
    EXPECT_TRUE(read_presentation_image(dir / "huge.png").isNull()) << "past the pixel cap";
}

}  // namespace
}  // namespace korva::studio
