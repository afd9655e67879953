#pragma once
// The pack file transaction: many files of a game directory replaced, some deleted and the
// pack's state file rewritten as one durable step. After a crash or a power cut at any moment,
// the next recover() finds either the new files with the new state, or puts back the previous
// files and the previous state exactly. The caller holds the update lock of the game directory
// around apply() and recover(); nothing here locks.

#include <cstdint>
#include <filesystem>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "core/json.h"

namespace korva::core::file_transaction {

// What a transaction may touch, given by its caller: the only first components a replaced or
// deleted path may have, and the only files its state may be written to. Both lists must outlive
// the call they are passed to; recovery checks a journal against the scope it is given.
struct Scope {
    std::span<const std::string_view> roots;
    std::span<const std::string_view> states;

    bool holds_state(std::string_view path) const;
    // The roots in the form the path policy takes them.
    std::set<std::string> root_set() const;
};

// The working directory (journal and backups), relative to the game directory.
inline constexpr std::string_view OPERATION = ".korva-launcher/file-transaction";

// Ceiling of the journal, which recovery reads whole. Room for a full archive's 50,000 entries
// replaced and as many deleted with paths of 500 bytes on average; apply() refuses, before
// writing anything, an inventory whose journal could grow past it.
inline constexpr std::int64_t JOURNAL_BYTE_LIMIT = 64 * 1024 * 1024;

// One file to install: its path relative to the game directory (and to the staging directory,
// which holds it), and the lower-case hex SHA-256 the staged file must have.
struct Record {
    std::string path;
    std::string sha256;
    bool operator==(const Record&) const = default;
};

// Copies every staged file of `records` from `staging` over its path in `root`, deletes the
// `removed` paths (a missing one is fine) and writes `new_state` to `state_path` (one of the
// scope's states), as one transaction. Everything is checked before the journal is written, so
// a refusal changes nothing; a failure after that is rolled back before it propagates. Throws
// ValueError "Invalid state destination", "Transaction path is not a regular file", "Transaction
// path lies below a file", "File transaction journal exceeds byte limit", IntegrityError
// "Staging hash mismatch", the errors of validate_paths, atomic_copy, ensure_space and recover,
// and FileSystemError.
void apply(const std::filesystem::path& root, const Scope& scope, const std::filesystem::path& staging,
           std::span<const Record> records, std::span<const std::string> removed, std::string_view state_path,
           const Json& new_state);

// Settles whatever transaction the working directory of `root` records: a transaction that had
// not touched any target is dropped, one that had is rolled back from its verified backups, a
// finished one is cleared away. Temporary files the transaction left in the directories it
// touched are removed. A journal or backup that fails its checks stops recovery before anything
// changes, and keeps stopping it (and every update) until someone repairs the game directory:
// ValueError "Invalid file transaction journal", "Invalid file transaction inventory", "Duplicate
// transaction path", "Invalid transaction existence flag", "Corrupt transaction backup;
// installation retained, launch blocked", the errors of the path checks; FileSystemError.
void recover(const std::filesystem::path& root, const Scope& scope);

// The SHA-256 of a whole file, lower-case hex. The file is opened without following a link, in a
// directory checked by the path policy; anything but a regular file throws ValueError "Source is
// a reparse point/directory".
std::string digest(const std::filesystem::path& path);

}  // namespace korva::core::file_transaction
