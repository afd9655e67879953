/*
 * Creates and later removes one import's working folder inside the staging folder shared beside
 * the game directory. The constructor first deletes leftover directories named with this world's
 * prefix followed by exactly twelve lowercase hex characters. It then creates a fresh one with a
 * new random suffix, which the destructor removes.
 */
#include "delivery/import_staging.h"

#include <algorithm>

#include "core/file_io.h"
#include "core/file_removal.h"
#include "core/path_policy.h"
#include "core/path_text.h"
#include "core/pinned_directory.h"
#include "core/relative_path.h"

namespace korva::delivery {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t RANDOM_LENGTH = 12;

bool is_own(std::string_view name, std::string_view prefix) {
    // The exact length keeps out folders of other worlds whose names merely begin with this
    // prefix. For world "a" the prefix is "import-a-"; a folder of world "a-b" carries "b-" plus
    // twelve digits after it, fourteen characters, and is refused.
    if (!name.starts_with(prefix) || name.size() != prefix.size() + RANDOM_LENGTH) return false;
    const std::string_view random = name.substr(prefix.size());
    return std::all_of(random.begin(), random.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

ImportStaging::ImportStaging(const fs::path& game_dir) {
    const std::string world = core::utf8_of(game_dir.filename());
    root_ = core::checked_path(game_dir.parent_path(), SHARED_STAGING);
    prefix_ = "import-" + world + "-";
    const core::PinnedDirectory staging(root_, true);
    // Only directories are removed; a plain file that matches the pattern stays.
    for (const std::string& name : staging.list())
        if (is_own(name, prefix_) && staging.kind(name) == core::EntryKind::directory)
            core::remove_owned_tree(root_, name);
    const std::string name = prefix_ + core::random_hex(RANDOM_LENGTH);
    core::relative_parts(name);
    core::PinnedDirectory(core::checked_path(root_, name), true);
    name_ = name;
}

ImportStaging::~ImportStaging() {
    // No exception may leave the destructor, which can run while another is already propagating,
    // so any failure here is swallowed.
    try {
        core::remove_owned_tree(root_, name_);
    } catch (...) {
        // Already failing with the error that matters; the next import of this world clears it.
    }
}

}  // namespace korva::delivery
