#include "core/file_transaction.h"

#include <algorithm>
#include <optional>
#include <set>
#include <vector>

#include "core/atomic_files.h"
#include "core/copy_batch.h"
#include "core/errors.h"
#include "core/fault_point.h"
#include "core/file_removal.h"
#include "core/limits.h"
#include "core/path_policy.h"
#include "core/path_text.h"
#include "core/pinned_directory.h"
#include "core/transaction_files.h"
#include "core/transaction_journal.h"

namespace korva::core::file_transaction {

namespace fs = std::filesystem;
namespace {

// Every check that can refuse the transaction, run before its journal exists, so a refusal
// leaves the disk as it was. Returns the inventory.
Journal plan(const fs::path& root, const Scope& scope, const fs::path& staging, std::span<const Record> records,
             std::span<const std::string> removed, std::string_view state_path) {
    std::vector<std::string> replaced;
    for (const Record& record : records) replaced.push_back(record.path);
    std::vector<std::string> changed = replaced;
    changed.insert(changed.end(), removed.begin(), removed.end());
    const std::set<std::string> roots = scope.root_set();
    // The replaced and the removed paths together: no path twice, within or across the lists.
    validate_paths(root, changed, roots);
    validate_paths(staging, replaced, roots);
    checked_path(root, state_path);

    std::int64_t required = 0;  // the new copies, then the backups
    for (const DirectoryGroup& group : by_directory(replaced)) {
        const PinnedDirectory directory(directory_path(staging, group.directory));
        for (const std::size_t i : group.indices) {
            const FileDigest staged = hash_file(directory, name_of(replaced[i]));
            if (staged.sha256 != records[i].sha256) throw IntegrityError("Staging hash mismatch");
            required += staged.size;
        }
    }
    changed.emplace_back(state_path);
    const std::vector<std::optional<std::int64_t>> sizes = existing_files(root, changed);
    Journal journal;
    for (std::size_t i = 0; i < changed.size(); ++i) {
        journal.files.push_back({changed[i], sizes[i].has_value(), std::nullopt});
        required += sizes[i].value_or(0);
    }
    ensure_space(root, required);
    if (largest_journal_bytes(journal.files) > JOURNAL_BYTE_LIMIT)
        throw ValueError("File transaction journal exceeds byte limit");
    return journal;
}

// Each directory is pinned once for all its files, and its copies are made durable together
// (CopyBatch) before the journal announces the next phase.
void take_backups(const fs::path& root, Journal& journal) {
    const PinnedDirectory backups(working_path(root, BACKUP_DIRECTORY), true);
    CopyBatch batch(backups);
    for (const DirectoryGroup& group : by_directory(paths_of(journal.files))) {
        std::optional<PinnedDirectory> source;
        for (const std::size_t i : group.indices) {
            Item& item = journal.files[i];
            if (!item.existed) continue;
            if (!source) source.emplace(directory_path(root, group.directory));
            item.sha256 = batch.add(*source, name_of(item.path), std::to_string(i));
        }
    }
    batch.commit([] { fault_point("apply.after_backup"); });
}

void replace_files(const fs::path& root, const fs::path& staging, std::span<const Record> records) {
    std::vector<std::string> replaced;
    for (const Record& record : records) replaced.push_back(record.path);
    for (const DirectoryGroup& group : by_directory(replaced)) {
        const PinnedDirectory from(directory_path(staging, group.directory));
        const PinnedDirectory to(directory_path(root, group.directory), true);
        CopyBatch batch(to);
        for (const std::size_t i : group.indices) {
            const std::string_view name = name_of(replaced[i]);
            batch.add(from, name, std::string(name), records[i].sha256);
        }
        batch.commit([] { fault_point("apply.after_replace"); });
    }
}

void remove_files(const fs::path& root, std::span<const std::string> removed) {
    for (const DirectoryGroup& group : by_directory(removed)) {
        if (!directory_present(root, group.directory)) continue;
        const PinnedDirectory directory(directory_path(root, group.directory));
        for (const std::size_t i : group.indices) {
            directory.remove_file(name_of(removed[i]), true);
            fault_point("apply.after_unlink");
        }
        // Also when nothing was there to delete: an absence that is not yet on disk must not
        // outlive the "committed" that follows.
        directory.sync();
    }
}

}  // namespace

bool Scope::holds_state(std::string_view path) const {
    return std::find(states.begin(), states.end(), path) != states.end();
}

std::set<std::string> Scope::root_set() const {
    return {roots.begin(), roots.end()};
}

void apply(const fs::path& root, const Scope& scope, const fs::path& staging, std::span<const Record> records,
           std::span<const std::string> removed, std::string_view state_path, const Json& new_state) {
    if (!scope.holds_state(state_path)) throw ValueError("Invalid state destination");
    recover(root, scope);
    Journal journal = plan(root, scope, staging, records, removed, state_path);
    write_journal(root, journal);
    fault_point("apply.after_preparing");
    try {
        take_backups(root, journal);
        journal.phase = Phase::prepared;
        write_journal(root, journal);
        fault_point("apply.after_prepared");
        replace_files(root, staging, records);
        remove_files(root, removed);
        atomic_json(checked_path(root, state_path), new_state);
        fault_point("apply.after_state");
        journal.phase = Phase::committed;
        write_journal(root, journal);
        fault_point("apply.after_committed");
    } catch (...) {
        // Rolled back first; should the rollback fail, its error is the one that matters now.
        recover(root, scope);
        throw;
    }
    // What recover() does with a committed journal, without reading back what was just written.
    remove_owned_tree(root, OPERATION);
}

std::string digest(const fs::path& path) {
    const fs::path file = fs::absolute(path);
    return hash_file(PinnedDirectory(file.parent_path()), utf8_of(file.filename())).sha256;
}

}  // namespace korva::core::file_transaction
