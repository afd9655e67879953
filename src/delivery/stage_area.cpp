/*
 * Decides where each entry's partial download lives under the staging directory and reaches it
 * through pinned directories instead of plain paths. The stage key, the entry's own directory
 * levels and a ".part" name make one layout. slot creates that layout, existing only walks it, and
 * prune removes it again from the inside out. All of them start from the one staging directory
 * pinned by the constructor.
 */
#include "delivery/stage_area.h"

#include <vector>

#include "core/errors.h"
#include "core/hasher.h"
#include "core/path_policy.h"
#include "core/relative_path.h"
#include "delivery/state_layout.h"

namespace korva::delivery {

// Hashes the version, a NUL and the expected digest, then keeps the first STAGE_KEY_LENGTH (24)
// hex characters. The NUL keeps the version text from running into the digest.
std::string stage_key(const PackRelease& release, const PackFile& entry) {
    return core::sha256_hex(release.version + std::string(1, '\0') + entry.sha256).substr(0, STAGE_KEY_LENGTH);
}

namespace {

// The directory levels below the staging directory, and the stage file's name.
std::pair<std::vector<std::string>, std::string> layout(const PackRelease& release, const PackFile& entry) {
    // For example, the path "mods/a.jar" gives the levels [key, "mods"] and the name "a.jar.part".
    std::vector<std::string> parts = core::relative_parts(entry.path);
    std::string name = parts.back() + ".part";
    parts.pop_back();
    parts.insert(parts.begin(), stage_key(release, entry));
    return {std::move(parts), std::move(name)};
}

}  // namespace

std::string stage_path(const PackRelease& release, const PackFile& entry) {
    // The parts are discarded. Only the path text is joined below.
    core::relative_parts(entry.path);
    return std::string(STAGING) + "/" + stage_key(release, entry) + "/" + entry.path + ".part";
}

StageArea::StageArea(const std::filesystem::path& game_dir) : staging_(core::checked_path(game_dir, STAGING), true) {}

StageSlot StageArea::slot(const PackRelease& release, const PackFile& entry) const {
    auto [levels, name] = layout(release, entry);
    return {scratch_directory(staging_, levels), std::move(name)};
}

std::optional<StageSlot> StageArea::existing(const PackRelease& release, const PackFile& entry) const {
    auto [levels, name] = layout(release, entry);
    std::optional<core::PinnedDirectory> current;
    // The levels always begin with the stage key, so the loop runs at least once and current is
    // set before it is dereferenced.
    for (const std::string& level : levels) {
        const core::PinnedDirectory& parent = current ? *current : staging_;
        if (parent.kind(level) != core::EntryKind::directory) return std::nullopt;
        core::PinnedDirectory next = parent.child(level);
        current = std::move(next);
    }
    return StageSlot{std::move(*current), std::move(name)};
}

void StageArea::prune(const PackRelease& release, const PackFile& entry) const {
    auto [levels, name] = layout(release, entry);
    std::vector<core::PinnedDirectory> chain;
    for (const std::string& level : levels) {
        const core::PinnedDirectory& parent = chain.empty() ? staging_ : chain.back();
        // A missing level means no stage directory is left to prune.
        if (parent.kind(level) != core::EntryKind::directory) return;
        chain.push_back(parent.child(level));
    }
    // Innermost first; the first level that still holds something ends it.
    for (std::size_t i = levels.size(); i-- > 0;) {
        const core::PinnedDirectory& parent = i == 0 ? staging_ : chain[i - 1];
        // The pin on levels[i] is dropped before that directory is removed, so nothing of it is
        // held during removal.
        chain.pop_back();
        try {
            parent.remove_directory(levels[i]);
        } catch (const FileSystemError&) {
            return;  // not empty: another stage file still waits there
        }
    }
}

}  // namespace korva::delivery
