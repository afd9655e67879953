#include "core/file_transaction.h"

#include <set>
#include <vector>

#include "core/atomic_files.h"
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

struct Plan {
    Journal journal;
    std::int64_t required_bytes = 0;  // backups plus new copies
};

// Every check that can refuse the transaction, run before its journal exists: a refusal here
// leaves the disk as it was.
Plan plan(const fs::path& root, const fs::path& staging, std::span<const Record> records,
          std::span<const std::string> removed, std::string_view state_path) {
    std::vector<std::string> replaced;
    for (const Record& record : records) replaced.push_back(record.path);
    std::vector<std::string> changed = replaced;
    changed.insert(changed.end(), removed.begin(), removed.end());
    const std::set<std::string> roots(ROOTS.begin(), ROOTS.end());
    validate_paths(root, replaced, roots);
    validate_paths(staging, replaced, roots);
    validate_paths(root, removed, roots);
    validate_paths(root, changed, roots);

    Plan plan;
    for (const Record& record : records) {
        const fs::path staged = checked_path(staging, record.path);
        const FileDigest found = hash_file(PinnedDirectory(staged.parent_path()), utf8_of(staged.filename()));
        if (found.sha256 != record.sha256) throw ValueError("Staging hash mismatch");
        plan.required_bytes += found.size;
    }
    changed.emplace_back(state_path);
    for (const std::string& path : changed) {
        const bool existed = regular_file_at(root, path);
        if (existed) plan.required_bytes += static_cast<std::int64_t>(fs::file_size(checked_path(root, path)));
        plan.journal.files.push_back({path, existed, std::nullopt});
    }
    ensure_space(root, plan.required_bytes);
    if (largest_journal_bytes(plan.journal.files) > JOURNAL_BYTE_LIMIT)
        throw ValueError("File transaction journal exceeds byte limit");
    return plan;
}

void take_backups(const fs::path& root, Journal& journal) {
    for (std::size_t i = 0; i < journal.files.size(); ++i) {
        Item& item = journal.files[i];
        if (!item.existed) continue;
        const fs::path backup = backup_path(root, i);
        atomic_copy(checked_path(root, item.path), backup);
        item.sha256 = digest(backup);
        fault_point("apply.after_backup");
    }
}

void change_targets(const fs::path& root, const fs::path& staging, std::span<const Record> records,
                    std::span<const std::string> removed, std::string_view state_path, const Json& new_state) {
    for (const Record& record : records) {
        atomic_copy(checked_path(staging, record.path), checked_path(root, record.path), record.sha256);
        fault_point("apply.after_replace");
    }
    for (const std::string& path : removed) {
        unlink_file(checked_path(root, path), true);
        fault_point("apply.after_unlink");
    }
    atomic_json(checked_path(root, state_path), new_state);
    fault_point("apply.after_state");
}

}  // namespace

void apply(const fs::path& root, const fs::path& staging, std::span<const Record> records,
           std::span<const std::string> removed, std::string_view state_path, const Json& new_state) {
    if (!is_state_path(state_path)) throw ValueError("Invalid state destination");
    recover(root);
    Plan planned = plan(root, staging, records, removed, state_path);
    Journal& journal = planned.journal;
    write_journal(root, journal);
    fault_point("apply.after_preparing");
    try {
        take_backups(root, journal);
        journal.phase = Phase::prepared;
        write_journal(root, journal);
        fault_point("apply.after_prepared");
        change_targets(root, staging, records, removed, state_path, new_state);
        sync_directories(root, journal.files);
        journal.phase = Phase::committed;
        write_journal(root, journal);
        fault_point("apply.after_committed");
    } catch (...) {
        // Rolled back first; should the rollback fail, its error is the one that matters now.
        recover(root);
        throw;
    }
    recover(root);
}

std::string digest(const fs::path& path) {
    const fs::path file = fs::absolute(path);
    return hash_file(PinnedDirectory(file.parent_path()), utf8_of(file.filename())).sha256;
}

}  // namespace korva::core::file_transaction
