/*
 * Tools a file transaction uses on the files it touches. by_directory groups relative paths by
 * parent so that each directory is checked by directory_present and pinned once, and each name
 * inside it is looked up through that pin. existing_files records which paths hold regular files
 * and refuses links and other kinds. hash_file digests one file, and remove_temporaries clears
 * leftover copy and JSON temporaries while sparing every inventory name.
 */
#include "core/transaction_files.h"

#include <algorithm>
#include <map>
#include <memory>
#include <unordered_set>

#include "core/atomic_files.h"
#include "core/byte_stream.h"
#include "core/case_folding.h"
#include "core/errors.h"
#include "core/hasher.h"
#include "core/path_policy.h"
#include "core/path_text.h"
#include "core/relative_path.h"
#include "core/staged_file.h"

namespace korva::core::file_transaction {

namespace fs = std::filesystem;

namespace {

// Read size per step of hash_file; one buffer of this size is allocated per call.
constexpr std::size_t HASH_BLOCK = 256 * 1024;

// "a/b/c.json" gives "a/b"; a path without a slash gives "", the top directory.
std::string_view parent_of(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

}  // namespace

std::vector<DirectoryGroup> by_directory(std::span<const std::string> paths) {
    std::vector<DirectoryGroup> groups;
    // Maps a directory to its index in `groups`. The map is keyed by views into `paths`, which
    // outlive the loop, while the groups keep their own copies. Group order follows first
    // appearance, not map order.
    std::map<std::string_view, std::size_t> position;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::string_view directory = parent_of(paths[i]);
        // Example: ["a/x", "b/y", "a/z"] gives groups "a" {0, 2} and "b" {1}. try_emplace stores
        // groups.size() only when the directory is new, which is the slot push_back then fills.
        const auto [found, added] = position.try_emplace(directory, groups.size());
        if (added) groups.push_back({std::string(directory), {}});
        groups[found->second].indices.push_back(i);
    }
    return groups;
}

std::string_view name_of(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::vector<std::string> paths_of(std::span<const Item> files) {
    std::vector<std::string> paths;
    for (const Item& item : files) paths.push_back(item.path);
    return paths;
}

fs::path directory_path(const fs::path& root, std::string_view directory) {
    return directory.empty() ? fs::absolute(root) : checked_path(root, directory);
}

bool directory_present(const fs::path& root, std::string_view directory) {
    if (directory.empty()) return entry_kind(fs::absolute(root)) == EntryKind::directory;
    checked_path(root, directory);  // no level is a link
    // Walks down one level at a time. A missing level means nothing below it exists, and a level
    // that is neither missing nor a directory is refused.
    fs::path level = fs::absolute(root);
    for (const std::string& part : relative_parts(directory)) {
        level /= path_from_utf8(part);
        switch (entry_kind(level)) {
            case EntryKind::missing:
                return false;
            case EntryKind::directory:
                break;
            default:
                throw ValueError("Transaction path lies below a file");
        }
    }
    return true;
}

std::vector<std::optional<std::int64_t>> existing_files(const fs::path& root, std::span<const std::string> paths) {
    // Each entry starts empty, so paths in an absent directory, and missing names, stay without a
    // size.
    std::vector<std::optional<std::int64_t>> sizes(paths.size());
    for (const DirectoryGroup& group : by_directory(paths)) {
        if (!directory_present(root, group.directory)) continue;
        const PinnedDirectory directory(directory_path(root, group.directory));
        for (const std::size_t i : group.indices) {
            const std::string_view name = name_of(paths[i]);
            switch (directory.kind(name)) {
                case EntryKind::missing:
                    break;
                case EntryKind::file:
                    // The size is taken only after kind() has reported a regular file at that
                    // name.
                    sizes[i] = static_cast<std::int64_t>(fs::file_size(directory.path() / path_from_utf8(name)));
                    break;
                case EntryKind::link:
                    throw ValueError("Symlink/junction/reparse point is not allowed");
                default:
                    throw ValueError("Transaction path is not a regular file");
            }
        }
    }
    return sizes;
}

FileDigest hash_file(const PinnedDirectory& directory, std::string_view name) {
    const FileHandle file = open_regular_file(directory, name);
    FileSource source(file.get(), utf8_of(directory.path() / path_from_utf8(name)));
    const auto buffer = std::make_unique_for_overwrite<char[]>(HASH_BLOCK);
    Hasher hasher;
    FileDigest result;
    // The loop stops when read_some returns 0. The size counts the bytes actually hashed, not a
    // size looked up separately.
    while (const std::size_t count = source.read_some(buffer.get(), HASH_BLOCK)) {
        hasher.update(std::string_view(buffer.get(), count));
        result.size += static_cast<std::int64_t>(count);
    }
    result.sha256 = hasher.hex_digest();
    return result;
}

void remove_temporaries(const fs::path& root, const Scope& scope, std::span<const Item> files) {
    const std::vector<std::string> paths = paths_of(files);
    for (const DirectoryGroup& group : by_directory(paths)) {
        if (!directory_present(root, group.directory)) continue;
        std::unordered_set<std::string> inventory;
        std::vector<std::string_view> states;
        for (const std::size_t i : group.indices) {
            // Names are compared case-folded, so a leftover whose name matches an inventory file
            // apart from case is not removed.
            inventory.insert(case_fold(name_of(paths[i])));
            // Only the names of paths the scope holds as state serve as bases for JSON
            // temporaries.
            if (scope.holds_state(paths[i])) states.push_back(name_of(paths[i]));
        }
        auto left_by_us = [&](const std::string& name) {
            if (inventory.contains(case_fold(name))) return false;
            return is_copy_temporary(name) || std::any_of(states.begin(), states.end(), [&](std::string_view state) {
                       return is_json_temporary(name, state);
                   });
        };
        const PinnedDirectory directory(directory_path(root, group.directory));
        bool removed = false;
        // Only regular files are removed, whatever their name. The directory is synced once, and
        // only when at least one removal reported success, so the deletions reach the disk
        // together.
        for (const std::string& name : directory.list())
            if (left_by_us(name) && directory.kind(name) == EntryKind::file)
                removed |= directory.remove_file(name, true);
        if (removed) directory.sync();
    }
}

}  // namespace korva::core::file_transaction
