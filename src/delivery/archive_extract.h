#pragma once
// Unpacking a verified pack archive into a staging directory, member by member: every name is
// checked before the first byte is written, every file is created new and copied within its
// declared size, and nothing an archive says about links or permissions is ever honoured.

#include <filesystem>
#include <string>
#include <vector>

#include "core/file_transaction.h"

namespace korva::delivery {

// Largest total of the declared sizes of an archive's members.
inline constexpr std::int64_t MAX_UNPACKED_PACK_BYTES = std::int64_t{3} * 1024 * 1024 * 1024;

struct UnpackedPack {
    // Every file under a managed root directory, with its SHA-256, sorted by path.
    std::vector<core::file_transaction::Record> managed;
    // The managed paths the archive's delete list names.
    std::vector<std::string> deletions;
    // Lower-cased file names the archive's optional list names, sorted.
    std::vector<std::string> optional_mods;
};

// Unpacks `archive` into `staging` (which must exist and be empty) for installing into
// `game_dir`. Throws the errors of validate_archive and validate_paths, safe_member's
// "Опасный путь в архиве: <name>" (also for a member that cannot be written beside the others,
// see first_unwritable_path), ValueError "Symlink/junction/reparse point is not allowed"
// for a link member, "Распакованный архив слишком большой", ensure_space's errors, and
// "Archive cannot be read".
UnpackedPack unpack_archive(const std::filesystem::path& archive, const std::filesystem::path& game_dir,
                            const std::filesystem::path& staging);

}  // namespace korva::delivery
