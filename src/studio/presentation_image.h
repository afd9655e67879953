#pragma once
// The pictures of a project's presentation as the studio judges them: their size read from the
// header alone, and the image reader allowed to decode every picture the studio accepts.

#include <cstdint>
#include <filesystem>
#include <optional>

#include <QImage>
#include <QSize>

namespace korva::studio {

// The most pixels a presentation picture may have.
inline constexpr std::int64_t MAX_IMAGE_PIXELS = 100'000'000;
// The most bytes an image file of the presentation may hold.
inline constexpr std::int64_t MAX_IMAGE_BYTES = 32 * 1024 * 1024;

// The picture's width and height from its header, or nothing when the reader cannot read it.
std::optional<QSize> image_size(const std::filesystem::path& path);

// The whole picture, or a null image when it cannot be read or has more than MAX_IMAGE_PIXELS.
// Raises the image reader's allocation limit, once, to what a picture of that many pixels needs:
// below it, accepted pictures would not load.
QImage read_presentation_image(const std::filesystem::path& path);

}  // namespace korva::studio
