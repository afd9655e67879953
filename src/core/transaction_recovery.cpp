#include <algorithm>
#include <optional>
#include <string>

#include "core/copy_batch.h"
#include "core/errors.h"
#include "core/fault_point.h"
#include "core/file_removal.h"
#include "core/file_transaction.h"
#include "core/path_policy.h"
#include "core/pinned_directory.h"
#include "core/transaction_files.h"
#include "core/transaction_journal.h"

namespace korva::core::file_transaction {

namespace fs = std::filesystem;

namespace {

constexpr const char* CORRUPT_BACKUP = "Corrupt transaction backup; installation retained, launch blocked";

bool any_existed(const Journal& journal) {
    return std::any_of(journal.files.begin(), journal.files.end(), [](const Item& item) { return item.existed; });
}

// Everything a rollback depends on is checked before it changes the first file, so a damaged
// backup or a blocked path stops it with the game directory as the crash left it.
std::optional<PinnedDirectory> checked_backups(const fs::path& root, const Journal& journal) {
    existing_files(root, paths_of(journal.files));
    if (!any_existed(journal)) return std::nullopt;
    const fs::path path = working_path(root, BACKUP_DIRECTORY);
    if (entry_kind(path) != EntryKind::directory) throw ValueError(CORRUPT_BACKUP);
    PinnedDirectory backups(path);
    for (std::size_t i = 0; i < journal.files.size(); ++i) {
        const Item& item = journal.files[i];
        if (!item.existed) continue;
        const std::string name = std::to_string(i);
        if (!item.sha256 || backups.kind(name) != EntryKind::file || hash_file(backups, name).sha256 != *item.sha256)
            throw ValueError(CORRUPT_BACKUP);
    }
    return backups;
}

void roll_back(const fs::path& root, const Journal& journal, const std::optional<PinnedDirectory>& backups) {
    const std::vector<std::string> paths = paths_of(journal.files);
    for (const DirectoryGroup& group : by_directory(paths)) {
        const bool restores = std::any_of(group.indices.begin(), group.indices.end(),
                                          [&](std::size_t i) { return journal.files[i].existed; });
        // Nothing to delete in a directory that is not there.
        if (!restores && !directory_present(root, group.directory)) continue;
        const PinnedDirectory target(directory_path(root, group.directory), restores);
        CopyBatch batch(target);
        for (const std::size_t i : group.indices) {
            const Item& item = journal.files[i];
            const std::string name(name_of(item.path));
            if (item.existed) {
                batch.add(*backups, std::to_string(i), name, item.sha256);
            } else {
                target.remove_file(name, true);
                fault_point("recover.after_restore");
            }
        }
        // Syncs the directory also when nothing was there to delete: an absence that is not yet
        // on disk must not outlive the "committed" that follows.
        batch.commit([] { fault_point("recover.after_restore"); });
    }
}

}  // namespace

void recover(const fs::path& root, const Scope& scope) {
    std::optional<Journal> journal = read_journal(root, scope);
    if (!journal) {
        // A crash during the very first journal write leaves the directory without one.
        remove_owned_tree(root, OPERATION);
        return;
    }
    if (journal->phase == Phase::prepared) roll_back(root, *journal, checked_backups(root, *journal));
    remove_temporaries(root, scope, journal->files);
    if (journal->phase != Phase::committed) {
        journal->phase = Phase::committed;
        write_journal(root, *journal);
    }
    fault_point("recover.after_committed");
    remove_owned_tree(root, OPERATION);
}

}  // namespace korva::core::file_transaction
