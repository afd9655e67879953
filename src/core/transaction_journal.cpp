/*
 * Reads and writes the journal of a file transaction: a JSON object with a phase and a non-empty
 * list of files, each with a path, an existence flag and an optional digest. write_journal
 * serializes it with journal_json and writes it with atomic_json in the working directory.
 * read_journal opens it without following a link, reads at most JOURNAL_BYTE_LIMIT bytes, and
 * parse_journal checks the phase, the inventory, every path and every flag, throwing ValueError on
 * any malformed part. The path helpers place the journal and numbered backups under OPERATION.
 */
#include "core/transaction_journal.h"

#include <algorithm>
#include <array>
#include <unordered_set>
#include <utility>

#include "core/atomic_files.h"
#include "core/byte_stream.h"
#include "core/case_folding.h"
#include "core/errors.h"
#include "core/file_transaction.h"
#include "core/limits.h"
#include "core/path_policy.h"
#include "core/path_text.h"
#include "core/pinned_directory.h"
#include "core/staged_file.h"

namespace korva::core::file_transaction {

namespace fs = std::filesystem;

namespace {

constexpr const char* INVALID_JOURNAL = "Invalid file transaction journal";
constexpr const char* INVALID_INVENTORY = "Invalid file transaction inventory";

// One table serves both directions: phase_name writes a phase and phase_of reads one.
constexpr std::array<std::pair<Phase, std::string_view>, 3> PHASE_NAMES = {
    {{Phase::preparing, "preparing"}, {Phase::prepared, "prepared"}, {Phase::committed, "committed"}}};

std::string_view phase_name(Phase phase) {
    return std::find_if(PHASE_NAMES.begin(), PHASE_NAMES.end(), [&](const auto& p) { return p.first == phase; })
        ->second;
}

// A missing phase, a phase that is not text, and an unknown name all give the same invalid-journal
// error.
Phase phase_of(const Json& journal) {
    const Json* phase = member(journal, "phase");
    if (phase && phase->is_string()) {
        for (const auto& [value, name] : PHASE_NAMES)
            if (phase->get_ref<const std::string&>() == name) return value;
    }
    throw ValueError(INVALID_JOURNAL);
}

const Json& inventory_of(const Json& journal) {
    const Json* files = member(journal, "files");
    // An empty file list is refused along with a missing one, as is any entry that is not an
    // object.
    if (!files || !files->is_array() || files->empty()) throw ValueError(INVALID_INVENTORY);
    for (const Json& item : *files)
        if (!item.is_object()) throw ValueError(INVALID_INVENTORY);
    return *files;
}

// A path that is not text is refused the way relative_parts refuses it.
std::string path_of(const Json& item) {
    const Json* path = member(item, "path");
    if (!path || !path->is_string()) throw ValueError("Invalid relative path");
    return path->get<std::string>();
}

// The path rules of apply(), applied again: a journal is as untrusted as any file on disk, and
// recovery writes to every path it names.
void check_paths(const fs::path& root, const Scope& scope, const std::vector<std::string>& paths) {
    // State paths are kept out of validate_paths and get only checked_path below. Every other path
    // goes through the full rules with the scope's root set.
    std::vector<std::string> managed;
    std::copy_if(paths.begin(), paths.end(), std::back_inserter(managed),
                 [&](const std::string& path) { return !scope.holds_state(path); });
    validate_paths(root, managed, scope.root_set());
    // Paths that differ only in case count as duplicates, so "Mods/a.json" next to "mods/A.json"
    // is refused.
    std::unordered_set<std::string> folded;
    for (const std::string& path : paths)
        if (!folded.insert(case_fold(path)).second) throw ValueError("Duplicate transaction path");
    // validate_paths has checked the others.
    for (const std::string& path : paths)
        if (scope.holds_state(path)) checked_path(root, path);
}

Journal parse_journal(const fs::path& root, const Scope& scope, std::string_view text) {
    const std::optional<Json> json = try_parse_json(text);
    if (!json || !json->is_object()) throw ValueError(INVALID_JOURNAL);
    Journal journal;
    journal.phase = phase_of(*json);
    const Json& files = inventory_of(*json);
    std::vector<std::string> paths;
    // All paths are read and checked before any flag or digest is looked at, so a bad path fails
    // before an item is built.
    for (const Json& item : files) paths.push_back(path_of(item));
    check_paths(root, scope, paths);
    for (std::size_t i = 0; i < files.size(); ++i) {
        const Json* existed = member(files[i], "existed");
        // The existence flag must be a real boolean; 0, 1 or "true" are refused.
        if (!existed || !existed->is_boolean()) throw ValueError("Invalid transaction existence flag");
        Item item{paths[i], existed->get<bool>(), std::nullopt};
        // A digest that is not text matches no backup: recovery then refuses the backup.
        if (const Json* sha256 = member(files[i], "sha256"); sha256 && sha256->is_string())
            item.sha256 = sha256->get<std::string>();
        journal.files.push_back(std::move(item));
    }
    return journal;
}

Json journal_json(const Journal& journal) {
    Json files = Json::array();
    for (const Item& item : journal.files) {
        Json entry{{"path", item.path}, {"existed", item.existed}};
        // The digest key is written only when the item has one, so an item without a digest reads
        // back with none.
        if (item.sha256) entry["sha256"] = *item.sha256;
        files.push_back(std::move(entry));
    }
    return Json{{"phase", std::string(phase_name(journal.phase))}, {"files", std::move(files)}};
}

}  // namespace

fs::path working_path(const fs::path& root, std::string_view relative) {
    return checked_path(root, std::string(OPERATION) + "/" + std::string(relative));
}

// Backup n lives at OPERATION/BACKUP_DIRECTORY/n, going through the same checks as any other
// working path.
fs::path backup_path(const fs::path& root, std::size_t index) {
    return working_path(root, std::string(BACKUP_DIRECTORY) + "/" + std::to_string(index));
}

std::int64_t largest_journal_bytes(std::span<const Item> files) {
    // Builds the largest journal these files can give: every existing file gets a 64-character
    // digest, the length of a hexadecimal SHA-256.
    Journal largest{Phase::preparing, {files.begin(), files.end()}};
    for (Item& item : largest.files)
        if (item.existed) item.sha256 = std::string(64, '0');
    // "preparing" and "committed" are the longest phase names.
    return static_cast<std::int64_t>(to_file_text(journal_json(largest)).size());
}

void write_journal(const fs::path& root, const Journal& journal) {
    // atomic_json replaces the journal in one step, so a reader finds either the old journal or
    // the new one.
    atomic_json(working_path(root, JOURNAL_NAME), journal_json(journal));
}

std::optional<Journal> read_journal(const fs::path& root, const Scope& scope) {
    const fs::path directory = checked_path(root, OPERATION);
    // No working directory, or no journal within it, means there is no journal to read; a journal
    // name held by anything other than a regular file is invalid.
    if (entry_kind(directory) != EntryKind::directory) return std::nullopt;
    const PinnedDirectory pin(directory);
    switch (pin.kind(JOURNAL_NAME)) {
        case EntryKind::missing:
            return std::nullopt;
        case EntryKind::file:
            break;
        default:
            throw ValueError(INVALID_JOURNAL);
    }
    const FileHandle file = open_regular_file(pin, JOURNAL_NAME);
    FileSource source(file.get(), utf8_of(directory / path_from_utf8(JOURNAL_NAME)));
    // The byte limit is applied while reading, before any parsing.
    return parse_journal(root, scope, read_limited(source, JOURNAL_BYTE_LIMIT));
}

}  // namespace korva::core::file_transaction
