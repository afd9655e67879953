#pragma once
// The record of game files that were checked against their digest (see core::FileRecord): an
// installed version with thousands of asset objects is checked with one stat per file. Kept in
// .korva-launcher/game-files.json.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/file_record.h"

namespace korva::launch {

inline constexpr std::string_view VERIFIED_FILES_RECORD = ".korva-launcher/game-files.json";

class VerifiedFiles {
public:
    // Reads the record of `game_dir`; a missing or damaged record starts empty (every file is then
    // hashed once more, nothing is trusted on its word).
    explicit VerifiedFiles(std::filesystem::path game_dir);

    // True when the file at `relative` is still the one recorded as `tag` (a SHA-1, or the origin
    // of an extracted file).
    bool recorded(const std::string& relative, std::string_view tag) const { return record_.recorded(relative, tag); }

    // The tag the file at `relative` was recorded with, when it is still that file.
    std::optional<std::string> recorded_tag(const std::string& relative) const {
        return record_.recorded_tag(relative);
    }

    // True when the file at `relative` has the SHA-1 `sha1` (and `size`, unless it is negative):
    // answered from the record, else by hashing the file through the path policy and recording
    // the result.
    bool verify(const std::string& relative, const std::string& sha1, std::int64_t size);

    // Records the file as it is now under `tag`; forgets it when it is missing.
    void remember(const std::string& relative, std::string_view tag) { record_.remember(relative, tag); }

    // Writes the record when it changed.
    void save() { record_.save(); }

    const std::filesystem::path& game_dir() const { return record_.root(); }

private:
    core::FileRecord record_;
};

// The lower-case hexadecimal SHA-1 of a file below `root`, read through the path policy.
std::string file_sha1(const std::filesystem::path& root, const std::string& relative);

}  // namespace korva::launch
