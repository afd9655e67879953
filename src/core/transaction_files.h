#pragma once
// The files a pack file transaction touches, looked at and tidied the way the transaction needs:
// whether a path can be backed up and put back, what a file hashes to, and what a crash left
// beside the inventory. Work goes directory by directory, each pinned once for all its files.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/pinned_directory.h"
#include "core/transaction_journal.h"

namespace korva::core::file_transaction {

// The positions of `paths` grouped by the relative directory that holds each ("" for the top),
// in the order each directory first appears.
struct DirectoryGroup {
    std::string directory;
    std::vector<std::size_t> indices;
};
std::vector<DirectoryGroup> by_directory(std::span<const std::string> paths);

// The last component of a relative path.
std::string_view name_of(std::string_view path);
std::vector<std::string> paths_of(std::span<const Item> files);

// root/directory, through checked_path; `root` itself for "".
std::filesystem::path directory_path(const std::filesystem::path& root, std::string_view directory);

// Whether root/directory exists. A level that is a file refuses with ValueError "Transaction path
// lies below a file": nothing could be put back below it.
bool directory_present(const std::filesystem::path& root, std::string_view directory);

// The size of the regular file at each of `paths` below `root`, or nothing where there is none.
// Refuses, before anything depends on it, what a rollback could not put back: ValueError
// "Transaction path is not a regular file" for a directory or any other non-file at a path,
// "Transaction path lies below a file", and the link refusal of the path policy.
std::vector<std::optional<std::int64_t>> existing_files(const std::filesystem::path& root,
                                                        std::span<const std::string> paths);

struct FileDigest {
    std::string sha256;
    std::int64_t size = 0;
};

// The digest and size of a regular file in a pinned directory, read without following a link.
FileDigest hash_file(const PinnedDirectory& directory, std::string_view name);

// Deletes what an interrupted atomic_copy or atomic_json of this transaction left in the
// directories of `files`: names of exactly the form those operations give their temporaries,
// and never a name of the inventory itself. State temporaries are told by the names of `scope`'s
// states.
void remove_temporaries(const std::filesystem::path& root, const Scope& scope, std::span<const Item> files);

}  // namespace korva::core::file_transaction
