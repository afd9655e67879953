#pragma once
// The files a pack file transaction touches, looked at and tidied the way the transaction needs:
// whether a path can be backed up and put back, what a file hashes to, and what a crash left
// beside the inventory.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "core/pinned_directory.h"
#include "core/transaction_journal.h"

namespace korva::core::file_transaction {

// Whether a regular file is at root/relative (checked with checked_path). Refuses what a rollback
// could not put back, before anything depends on it: ValueError "Transaction path is not a
// regular file" for a directory or any other non-file at the path, "Transaction path lies below
// a file" when one of its directories is a file.
bool regular_file_at(const std::filesystem::path& root, std::string_view relative);

struct FileDigest {
    std::string sha256;
    std::int64_t size = 0;
};

// The digest and size of a regular file in a pinned directory, read without following a link.
FileDigest hash_file(const PinnedDirectory& directory, std::string_view name);

// Makes the renames and deletions in the directories of `files` durable, one sync per directory,
// before a journal write declares them done. A directory that does not exist holds nothing to
// sync.
void sync_directories(const std::filesystem::path& root, std::span<const Item> files);

// Deletes what an interrupted atomic_copy or atomic_json of this transaction left in the
// directories of `files`: names of exactly the form those operations give their temporaries,
// and never a name of the inventory itself.
void remove_temporaries(const std::filesystem::path& root, std::span<const Item> files);

}  // namespace korva::core::file_transaction
