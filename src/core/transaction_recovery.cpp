#include <string>

#include "core/atomic_files.h"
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

// Everything a rollback depends on is checked before it changes the first file, so a damaged
// backup or a blocked path stops it with the game directory as the crash left it.
void check_rollback(const fs::path& root, const Journal& journal) {
    for (const Item& item : journal.files) regular_file_at(root, item.path);
    const fs::path backups = working_path(root, BACKUP_DIRECTORY);
    const bool any_backup =
        std::any_of(journal.files.begin(), journal.files.end(), [](const Item& item) { return item.existed; });
    if (!any_backup) return;
    if (entry_kind(backups) != EntryKind::directory) throw ValueError(CORRUPT_BACKUP);
    const PinnedDirectory pin(backups);
    for (std::size_t i = 0; i < journal.files.size(); ++i) {
        const Item& item = journal.files[i];
        if (!item.existed) continue;
        const std::string name = std::to_string(i);
        if (!item.sha256 || pin.kind(name) != EntryKind::file || hash_file(pin, name).sha256 != *item.sha256)
            throw ValueError(CORRUPT_BACKUP);
    }
}

void roll_back(const fs::path& root, const Journal& journal) {
    for (std::size_t i = 0; i < journal.files.size(); ++i) {
        const Item& item = journal.files[i];
        const fs::path target = checked_path(root, item.path);
        if (item.existed)
            atomic_copy(backup_path(root, i), target, item.sha256);
        else
            unlink_file(target, true);
        fault_point("recover.after_restore");
    }
}

}  // namespace

void recover(const fs::path& root) {
    std::optional<Journal> journal = read_journal(root);
    if (!journal) {
        // A crash during the very first journal write leaves the directory without one.
        remove_owned_tree(root, OPERATION);
        return;
    }
    if (journal->phase == Phase::prepared) {
        check_rollback(root, *journal);
        roll_back(root, *journal);
    }
    remove_temporaries(root, journal->files);
    if (journal->phase != Phase::committed) {
        sync_directories(root, journal->files);
        journal->phase = Phase::committed;
        write_journal(root, *journal);
    }
    fault_point("recover.after_committed");
    remove_owned_tree(root, OPERATION);
}

}  // namespace korva::core::file_transaction
