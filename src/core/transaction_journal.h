#pragma once
// The journal of a pack file transaction: its phase and its inventory, kept as one JSON file in
// the working directory and always replaced whole, so the file on disk is one complete version.
// The phase is written before the work it announces, which is what lets recovery tell "nothing
// changed", "roll back" and "done" apart after a crash at any moment.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_transaction.h"
#include "core/json.h"

namespace korva::core::file_transaction {

enum class Phase {
    preparing,  // backups are being taken; no target has been touched
    prepared,   // every backup is complete and hashed; targets may have changed
    committed,  // all changes and the new state are on disk, or a rollback has finished
};

// One path the transaction may change, and what was there before it began.
struct Item {
    std::string path;
    bool existed = false;               // a regular file was at the path
    std::optional<std::string> sha256;  // of the backup, once it has been taken
    bool operator==(const Item&) const = default;
};

struct Journal {
    Phase phase = Phase::preparing;
    // Replaced paths in the caller's order, then deleted paths, then the state path; an item's
    // backup is named after its index here.
    std::vector<Item> files;
};

inline constexpr std::string_view JOURNAL_NAME = "journal.json";
inline constexpr std::string_view BACKUP_DIRECTORY = "backup";

// `relative` below the working directory of `root`, through checked_path.
std::filesystem::path working_path(const std::filesystem::path& root, std::string_view relative);
std::filesystem::path backup_path(const std::filesystem::path& root, std::size_t index);

// The most bytes the journal of `files` can take in any phase: the longest phase name, and a
// digest recorded for every item that existed.
std::int64_t largest_journal_bytes(std::span<const Item> files);

void write_journal(const std::filesystem::path& root, const Journal& journal);

// The journal of `root`, or nothing when there is none. Its inventory is checked as a whole
// against the path policy and `scope` before anything may act on it. Throws ValueError "Invalid
// file transaction journal", "Invalid file transaction inventory", "Duplicate transaction path",
// "Invalid transaction existence flag", the errors of validate_paths and checked_path, and
// those of reading the file.
std::optional<Journal> read_journal(const std::filesystem::path& root, const Scope& scope);

}  // namespace korva::core::file_transaction
