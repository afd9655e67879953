#pragma once
// Durable copies of executables for the update job: the helper, the backup of the old
// executable and the stages are whole, synced, verified copies that keep the source's permission
// bits, so a copied executable stays executable.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace korva::selfupdate {

inline constexpr std::string_view UNVERIFIED_COPY = "Не удалось проверить резервную копию EXE";

// Copies `source` to the new file `target` (created exclusively: an existing one is an error),
// flushed and synced, with its directory. The copy gets the permission bits of `mode_like`, or
// of the source without it. Throws ValueError UNVERIFIED_COPY when the copy's SHA-256 is not the
// source's, the path policy's errors and FileSystemError.
void durable_copy(const std::filesystem::path& source, const std::filesystem::path& target,
                  const std::optional<std::filesystem::path>& mode_like = std::nullopt);

struct FileFacts {
    std::string sha256;
    std::int64_t size = 0;
};

// The digest and size of the regular file at `path`, read without following a link; nothing
// when there is no entry of that name.
std::optional<FileFacts> file_facts(const std::filesystem::path& path);

}  // namespace korva::selfupdate
