/*
 * Reads presentation pictures through QImageReader. image_size takes the width and height from the
 * header without decoding. read_presentation_image first rejects any picture whose width times
 * height exceeds MAX_IMAGE_PIXELS, and only then decodes it, after raising the reader's
 * process-wide allocation limit once.
 */
#include "studio/presentation_image.h"

#include <QImageReader>
#include <QString>

#include <mutex>
#include "core/path_text.h"

namespace korva::studio {

namespace {

QString qt_path(const std::filesystem::path& path) {
    return QString::fromStdString(core::utf8_of(path));
}

// Four bytes a pixel, in MiB, rounded up.
constexpr int ALLOCATION_LIMIT_MB = static_cast<int>((MAX_IMAGE_PIXELS * 4 + (1 << 20) - 1) >> 20);

void allow_presentation_pictures() {
    static std::once_flag raised;
    std::call_once(raised, [] {
        // With MAX_IMAGE_PIXELS at 100,000,000, four bytes a pixel is 400,000,000 bytes, about
        // 381.5 MiB, so the limit is 382. A larger existing limit is never lowered.
        if (QImageReader::allocationLimit() < ALLOCATION_LIMIT_MB)
            QImageReader::setAllocationLimit(ALLOCATION_LIMIT_MB);
    });
}

}  // namespace

std::optional<QSize> image_size(const std::filesystem::path& path) {
    QImageReader reader(qt_path(path));
    if (!reader.canRead()) return std::nullopt;
    const QSize size = reader.size();
    if (!size.isValid()) return std::nullopt;
    return size;
}

QImage read_presentation_image(const std::filesystem::path& path) {
    allow_presentation_pictures();
    QImageReader reader(qt_path(path));
    const QSize size = reader.size();
    // Widening to 64 bits before multiplying keeps a header such as 65535 by 65535 from
    // overflowing int. An invalid size also gives a null image.
    if (!size.isValid() || std::int64_t{size.width()} * size.height() > MAX_IMAGE_PIXELS) return {};
    return reader.read();
}

}  // namespace korva::studio
