/*
 * Writes, prepares and replays the file sync journal. A sync writes the journal with the previous
 * pack state, and prepare_items backs up and hashes a batch before those files change. After a
 * crash, recover_incomplete_update reads the journal, either the current schema or the older form
 * with path lists only. It validates the paths, the previous state and every backup before
 * restoring anything. Then it removes leftover temporaries, writes back the previous state and
 * deletes the journal last.
 */
#include "delivery/sync_journal.h"

#include <set>

#include "core/atomic_files.h"
#include "core/case_folding.h"
#include "core/errors.h"
#include "core/fault_point.h"
#include "core/file_removal.h"
#include "core/path_policy.h"
#include "core/path_text.h"
#include "core/pinned_directory.h"
#include "delivery/owned_files.h"
#include "delivery/pack_layout.h"
#include "delivery/pack_state.h"
#include "delivery/state_layout.h"

namespace korva::delivery {

namespace fs = std::filesystem;
using core::Json;

namespace {

// A journal whose "schema" is not exactly this integer is read as the older form, with only
// "changed" and "removed" lists.
constexpr int JOURNAL_SCHEMA = 2;
constexpr const char* CORRUPT_BACKUP = "Recovery backup missing or corrupt; original files retained";

Json item_json(const JournalItem& item) {
    Json out = Json::object();
    out["path"] = item.path;
    out["existed_before"] = item.existed_before;
    out["phase"] = item.phase;
    // backup_sha256 is left out while there is no backup. item_of reads it back only when it is a
    // string.
    if (item.backup_sha256) out["backup_sha256"] = *item.backup_sha256;
    return out;
}

[[noreturn]] void invalid_journal() {
    throw ValueError("Invalid update journal");
}

// A bad path is an invalid journal, while a bad existed_before or phase is an invalid phase. A
// backup_sha256 that is not a string is dropped, so check_items later rejects the item if it is
// prepared and existed before.
JournalItem item_of(const Json& value) {
    if (!value.is_object()) invalid_journal();
    const Json* path = core::member(value, "path");
    if (!path || !path->is_string()) invalid_journal();
    JournalItem item;
    item.path = path->get<std::string>();
    const Json* existed = core::member(value, "existed_before");
    const Json* phase = core::member(value, "phase");
    if (!existed || !existed->is_boolean() || !phase || !phase->is_string()) throw ValueError("Invalid update phase");
    item.existed_before = existed->get<bool>();
    item.phase = phase->get<std::string>();
    if (const Json* digest = core::member(value, "backup_sha256"); digest && digest->is_string())
        item.backup_sha256 = digest->get<std::string>();
    return item;
}

std::vector<std::string> path_list(const Json& journal, std::string_view key) {
    std::vector<std::string> out;
    const Json* list = core::member(journal, key);
    // An absent or null list counts as empty.
    if (!list || list->is_null()) return out;
    if (!list->is_array()) invalid_journal();
    for (const Json& path : *list) {
        if (!path.is_string()) invalid_journal();
        out.push_back(path.get<std::string>());
    }
    return out;
}

// An earlier launcher wrote only the paths and backed every one of them up; the digests it relied
// on are those of the pack state it was installing over.
std::vector<JournalItem> legacy_items(const Json& journal) {
    std::vector<JournalItem> items;
    for (std::string_view key : {"changed", "removed"})
        for (std::string& path : path_list(journal, key)) items.push_back({std::move(path), true, "legacy", {}});
    return items;
}

void settle_legacy_digests(const fs::path& game_dir, std::vector<JournalItem>& items) {
    const Json state = read_pack_state(game_dir);
    const Json* managed = core::member(state, "managed_files");
    for (JournalItem& item : items) {
        const Json* digest = managed ? core::member(*managed, item.path) : nullptr;
        // A single path without a 64-character digest in managed_files stops the whole recovery
        // before any file is touched.
        if (!digest || !digest->is_string() || digest->get<std::string>().size() != 64)
            throw ValueError("Legacy journal lacks verified backups; installation retained for manual repair");
        item.phase = "prepared";
        item.backup_sha256 = digest->get<std::string>();
    }
}

void check_items(const fs::path& game_dir, const std::vector<JournalItem>& items) {
    for (const JournalItem& item : items)
        if (item.phase != "pending" && item.phase != "prepared" && item.phase != "legacy")
            throw ValueError("Invalid update phase");
    // Every backup that the rollback will copy back is verified first, whatever the phase says.
    for (const JournalItem& item : items) {
        // Pending items were never touched, and items that did not exist before have no backup to
        // check.
        if (item.phase == "pending" || !item.existed_before) continue;
        const std::string backup = backup_path(item.path);
        if (!item.backup_sha256 || file_facts(game_dir, backup).kind != core::EntryKind::file ||
            owned_file_sha256(game_dir, backup) != *item.backup_sha256)
            throw ValueError(CORRUPT_BACKUP);
    }
}

// Prepared items that existed come back from their backup, copied against the expected digest.
// Items that did not exist are deleted if present. Pending items stay as they are.
void restore(const fs::path& game_dir, const std::vector<JournalItem>& items) {
    for (const JournalItem& item : items) {
        if (item.phase == "pending") continue;
        if (item.existed_before) {
            const fs::path target = core::checked_path(game_dir, item.path);
            // The temporary pin only creates the target's parent directory when it is missing; it
            // is released at once.
            core::PinnedDirectory(target.parent_path(), true);
            core::atomic_copy(core::checked_path(game_dir, backup_path(item.path)), target, item.backup_sha256);
        } else if (file_facts(game_dir, item.path).kind != core::EntryKind::missing) {
            core::unlink_file(core::checked_path(game_dir, item.path), true);
        }
        // The journal is deleted only at the end, and the backups stay. A stop here therefore
        // leads to the same restore on the next start.
        core::fault_point("sync_recovery.after_restore");
    }
}

// What an interrupted copy or state write left behind: names of exactly the form the atomic
// operations give their temporaries, in the directories this sync writes to under the lock.
void remove_temporaries(const fs::path& game_dir, const std::vector<JournalItem>& items) {
    // The state directory is always scanned, even with no items. A path without a slash adds no
    // directory.
    std::set<std::string> directories{std::string(STATE_DIR)};
    for (const JournalItem& item : items)
        if (std::size_t slash = item.path.rfind('/'); slash != std::string::npos)
            directories.insert(item.path.substr(0, slash));
    for (const std::string& relative : directories) {
        const fs::path directory = core::checked_path(game_dir, relative);
        // A directory that no longer exists holds no temporaries.
        if (core::entry_kind(directory) != core::EntryKind::directory) continue;
        const core::PinnedDirectory pin(directory);
        for (const std::string& name : pin.list()) {
            const bool temporary = relative == STATE_DIR
                                       ? core::is_json_temporary(name, state_file_name(PACK_STATE)) ||
                                             core::is_json_temporary(name, state_file_name(SYNC_JOURNAL))
                                       : core::is_copy_temporary(name);
            // Only regular files are removed. A directory with a temporary-looking name stays.
            if (temporary && pin.kind(name) == core::EntryKind::file) pin.remove_file(name, true);
        }
    }
}

// Every item path passes the path rules. One path may appear in two spellings that differ only
// in letter case: a release that respells a file journals the new spelling among the
// replacements and the old one, where the disk tells them apart, among the removals. Undone in
// journal order, the new spelling goes before the old one comes back, so even a disk that
// ignores case ends with the old file.
void check_item_paths(const fs::path& game_dir, const std::vector<JournalItem>& items) {
    // The first spelling of each case-folded path joins one batch. Each later spelling is
    // validated on its own, so the batch never holds two spellings of one path.
    const std::set<std::string> roots(ALLOWED_ROOTS.begin(), ALLOWED_ROOTS.end());
    std::vector<std::string> distinct;
    std::set<std::string> folded;
    for (const JournalItem& item : items) {
        if (folded.insert(core::case_fold(item.path)).second)
            distinct.push_back(item.path);
        else
            core::validate_paths(game_dir, std::span(&item.path, 1), roots);
    }
    core::validate_paths(game_dir, distinct, roots);
}

void write_previous_state(const fs::path& game_dir, const Json& previous) {
    const fs::path target = core::checked_path(game_dir, PACK_STATE);
    // No state before the sync is no state file, not an empty one.
    if (previous.empty())
        core::unlink_file(target, true);
    else
        core::atomic_json(target, previous);
}

}  // namespace

std::string backup_path(std::string_view item_path) {
    // For example, "mods/a.jar" gives ".korva-launcher/backup-files/mods/a.jar".
    return std::string(BACKUP_FILES) + "/" + std::string(item_path);
}

void write_journal(const fs::path& game_dir, const SyncJournal& journal) {
    Json document = Json::object();
    document["schema"] = JOURNAL_SCHEMA;
    // Every written journal says "installing"; recovery does not read this field.
    document["phase"] = "installing";
    document["previous_state"] = journal.previous_state;
    Json files = Json::array();
    for (const JournalItem& item : journal.files) files.push_back(item_json(item));
    document["files"] = std::move(files);
    core::atomic_json(core::checked_path(game_dir, SYNC_JOURNAL), document);
}

void prepare_items(const fs::path& game_dir, SyncJournal& journal, std::span<const std::size_t> items) {
    for (std::size_t index : items) {
        // at() throws on an index outside the journal.
        JournalItem& item = journal.files.at(index);
        // An item that already has a digest keeps its first backup, so preparing it again never
        // overwrites the copy of the original file.
        if (item.existed_before && !item.backup_sha256) {
            const std::string backup = backup_path(item.path);
            core::atomic_copy(core::checked_path(game_dir, item.path), core::checked_path(game_dir, backup));
            item.backup_sha256 = owned_file_sha256(game_dir, backup);
        }
        item.phase = "prepared";
    }
    // The journal is written once, after every backup of the batch exists.
    write_journal(game_dir, journal);
}

void recover_incomplete_update(const fs::path& game_dir, const DeliveryRecorder& recorder) {
    std::vector<JournalItem> no_items;
    // Without a journal, only the state file temporaries are cleared.
    if (file_facts(game_dir, SYNC_JOURNAL).kind == core::EntryKind::missing) {
        remove_temporaries(game_dir, no_items);
        return;
    }
    recorder.log("ROLLING_BACK • обнаружено незавершённое обновление");
    Json journal;
    try {
        journal = core::parse_json(read_owned_file(game_dir, SYNC_JOURNAL, STATE_FILE_LIMIT).value_or(""));
    } catch (const Error&) {
        // Any read or parse failure is reported as this one error, and the journal stays in place.
        throw ValueError("Cannot safely recover invalid update journal");
    }
    if (!journal.is_object()) invalid_journal();
    const Json* schema = core::member(journal, "schema");
    const bool current = schema && schema->is_number_integer() && schema->get<std::int64_t>() == JOURNAL_SCHEMA;

    std::vector<JournalItem> items;
    if (current) {
        const Json* files = core::member(journal, "files");
        // An absent or null "files" means a journal with no items.
        if (files && !files->is_null() && !files->is_array()) invalid_journal();
        if (files && files->is_array())
            for (const Json& value : *files) items.push_back(item_of(value));
    } else {
        items = legacy_items(journal);
    }
    check_item_paths(game_dir, items);

    Json previous = Json::object();
    if (current) {
        if (const Json* stored = core::member(journal, "previous_state"); stored && !stored->is_null())
            previous = *stored;
        // The previous state is validated before anything on disk changes.
        validate_pack_state(previous, game_dir);
    } else {
        // Older journals hold no previous state. Their digests come from the current pack state,
        // which is then left as it is.
        settle_legacy_digests(game_dir, items);
    }
    check_items(game_dir, items);

    // Every check has passed by this point. The journal is deleted last, so a stop anywhere before
    // that replays the recovery on the next start.
    restore(game_dir, items);
    remove_temporaries(game_dir, items);
    if (current) write_previous_state(game_dir, previous);
    core::fault_point("sync_recovery.after_state");
    core::unlink_file(core::checked_path(game_dir, SYNC_JOURNAL));
    recorder.log("ROLLING_BACK • предыдущая сборка восстановлена");
}

}  // namespace korva::delivery
