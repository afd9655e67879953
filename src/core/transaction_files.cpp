#include "core/transaction_files.h"

#include <algorithm>
#include <map>
#include <memory>
#include <unordered_set>
#include <vector>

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

constexpr std::size_t HASH_BLOCK = 256 * 1024;

// The items grouped by the directory that holds them.
std::map<fs::path, std::vector<const Item*>> by_directory(const fs::path& root, std::span<const Item> files) {
    std::map<fs::path, std::vector<const Item*>> groups;
    for (const Item& item : files) groups[checked_path(root, item.path).parent_path()].push_back(&item);
    return groups;
}

std::string file_name(const Item& item) {
    return relative_parts(item.path).back();
}

}  // namespace

bool regular_file_at(const fs::path& root, std::string_view relative) {
    checked_path(root, relative);
    const std::vector<std::string> parts = relative_parts(relative);
    fs::path level = fs::absolute(root);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        level /= path_from_utf8(parts[i]);
        const EntryKind kind = entry_kind(level);
        if (kind == EntryKind::missing) return false;
        const bool last = i + 1 == parts.size();
        if (last && kind != EntryKind::file) throw ValueError("Transaction path is not a regular file");
        if (!last && kind != EntryKind::directory) throw ValueError("Transaction path lies below a file");
    }
    return true;
}

FileDigest hash_file(const PinnedDirectory& directory, std::string_view name) {
    const FileHandle file = detail::open_regular_file(directory, name);
    FileSource source(file.get(), utf8_of(directory.path() / path_from_utf8(name)));
    const auto buffer = std::make_unique_for_overwrite<char[]>(HASH_BLOCK);
    Hasher hasher;
    FileDigest result;
    while (const std::size_t count = source.read_some(buffer.get(), HASH_BLOCK)) {
        hasher.update(std::string_view(buffer.get(), count));
        result.size += static_cast<std::int64_t>(count);
    }
    result.sha256 = hasher.hex_digest();
    return result;
}

void sync_directories(const fs::path& root, std::span<const Item> files) {
    for (const auto& [directory, items] : by_directory(root, files))
        if (entry_kind(directory) == EntryKind::directory) PinnedDirectory(directory).sync();
}

void remove_temporaries(const fs::path& root, std::span<const Item> files) {
    for (const auto& [directory, items] : by_directory(root, files)) {
        if (entry_kind(directory) != EntryKind::directory) continue;
        std::unordered_set<std::string> inventory;
        std::vector<std::string> states;
        for (const Item* item : items) {
            inventory.insert(case_fold(file_name(*item)));
            if (is_state_path(item->path)) states.push_back(file_name(*item));
        }
        auto left_by_us = [&](const std::string& name) {
            if (inventory.contains(case_fold(name))) return false;
            return is_copy_temporary(name) || std::any_of(states.begin(), states.end(), [&](const std::string& state) {
                       return is_json_temporary(name, state);
                   });
        };
        const PinnedDirectory pin(directory);
        bool removed = false;
        for (const std::string& name : pin.list())
            if (left_by_us(name) && pin.kind(name) == EntryKind::file) removed |= pin.remove_file(name, true);
        if (removed) pin.sync();
    }
}

}  // namespace korva::core::file_transaction
