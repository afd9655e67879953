#pragma once
// The release watermark: `highest-release.json` in the updates directory holds the signed
// envelope of the highest release ever accepted, so no release older than it, or of its version
// with other content, is accepted again. Read and written only under the directory's update lock.

#include <filesystem>
#include <string_view>

#include "core/json.h"

namespace korva::selfupdate {

inline constexpr std::string_view WATERMARK_FILE = "highest-release.json";

// Records `envelope` as the highest accepted release when it is higher than the watermark.
// The caller holds the update lock of `root`. Throws ValueError for a release not newer than the
// running launcher, one older than the watermark or of its version with another digest, a
// watermark over 128 KiB, and the signature errors of the envelope.
void remember_release(const std::filesystem::path& root, const core::Json& envelope);

}  // namespace korva::selfupdate
