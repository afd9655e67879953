#pragma once
// The overrides folder of a CurseForge pack archive: files copied as they are into the game
// directory (configuration, options, scripts of the pack).

#include <filesystem>
#include <string>
#include <vector>

#include "delivery/curseforge_download.h"

namespace korva::delivery {

// Unpacks every file below the archive's `overrides` folder into `staging`, the folder's name
// left out, each created new (a file a download already put at the same path makes this fail)
// and copied within its declared size. Answers the records, in archive order, with the source
// {"type": "override"}. Throws the errors of validate_archive, ensure_space, the path rules and
// extract_member.
std::vector<ImportedFile> extract_overrides(const std::filesystem::path& archive_path, const std::string& overrides,
                                            const std::filesystem::path& staging);

}  // namespace korva::delivery
