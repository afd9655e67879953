#pragma once
// The journal of a file sync, `update-transaction.json`: the pack state before the sync and every
// path the sync is about to replace or remove. An item is marked prepared, with its backup
// taken and hashed, before its file is touched, so recovery can put back exactly what was
// there after a crash at any moment.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "delivery/delivery_recorder.h"

namespace korva::delivery {

struct JournalItem {
    std::string path;
    bool existed_before = false;
    std::string phase = "pending";  // "pending", "prepared" (or "legacy" while recovering)
    std::optional<std::string> backup_sha256;

    bool operator==(const JournalItem&) const = default;
};

struct SyncJournal {
    core::Json previous_state = core::Json::object();
    std::vector<JournalItem> files;
};

// The backup of an item path, relative to the game directory.
std::string backup_path(std::string_view item_path);

void write_journal(const std::filesystem::path& game_dir, const SyncJournal& journal);

// Takes the backups of the listed items that existed, marks them all prepared and writes the
// journal once: the one write covers every file of the batch before any of them is touched.
void prepare_items(const std::filesystem::path& game_dir, SyncJournal& journal, std::span<const std::size_t> items);

// Rolls back an interrupted sync, if the journal says there is one: prepared files come back
// from their verified backups, new ones are deleted, the previous pack state is written back
// and the journal is deleted. Checks everything before it changes anything; a journal or backup
// that fails a check throws and is left in place, with every file as it is.
void recover_incomplete_update(const std::filesystem::path& game_dir, const DeliveryRecorder& recorder);

}  // namespace korva::delivery
