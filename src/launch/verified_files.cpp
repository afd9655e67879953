/*
 * Checks game files against a SHA-1, asking the file record first and hashing only when the record
 * does not vouch for the file. verify tries recorded, then compares the current size, then hashes
 * through file_sha1 and stores a match with remember, so the next call is answered from the
 * record.
 */
#include "launch/verified_files.h"

#include <vector>

#include "core/errors.h"
#include "core/file_io.h"
#include "core/hasher.h"
#include "core/limits.h"
#include "core/path_policy.h"
#include "core/path_text.h"
#include "core/pinned_directory.h"
#include "core/staged_file.h"

namespace korva::launch {

namespace fs = std::filesystem;

std::string file_sha1(const fs::path& root, const std::string& relative) {
    fs::path path = core::checked_path(root, relative);
    core::PinnedDirectory directory(path.parent_path());
    core::FileHandle file = core::open_regular_file(directory, core::utf8_of(path.filename()));
    core::FileSource source(file.get(), relative);
    core::Hasher hasher(core::Hasher::Algorithm::sha1);
    std::vector<char> buffer(256 * 1024);
    std::int64_t total = 0;
    while (std::size_t n = source.read_some(buffer.data(), buffer.size())) {
        total += static_cast<std::int64_t>(n);
        // The count is checked as it grows, so reading stops once a file passes the limit.
        if (total > core::MAX_FILE_BYTES) throw ValueError("File exceeds byte limit");
        hasher.update(std::string_view(buffer.data(), n));
    }
    return hasher.hex_digest();
}

VerifiedFiles::VerifiedFiles(fs::path game_dir) : record_(std::move(game_dir), std::string(VERIFIED_FILES_RECORD)) {}

bool VerifiedFiles::verify(const std::string& relative, const std::string& sha1, std::int64_t size) {
    if (recorded(relative, sha1)) return true;
    const std::optional<core::FileIdentity> now = core::identify_file(game_dir() / core::path_from_utf8(relative));
    // A negative size skips the size check. A missing file or a size mismatch fails without
    // hashing.
    if (!now || (size >= 0 && now->size != size)) return false;
    if (file_sha1(game_dir(), relative) != sha1) return false;
    remember(relative, sha1);
    return true;
}

}  // namespace korva::launch
