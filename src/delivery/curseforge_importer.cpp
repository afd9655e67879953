/*
 * Installs and maintains a CurseForge pack in a game directory. Every public operation runs under
 * the update lock through core::serialized and starts with settle, which recovers an interrupted
 * transaction and clears temporaries. install_locked downloads every reference and extracts
 * overrides into staging, checks the staged jars, then swaps staging in through one file
 * transaction that also writes the import state. The other operations read that state to verify
 * files, recognise an installed archive, quarantine jars it does not list, or move out components
 * a pack fix removes.
 */
#include "delivery/curseforge_importer.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <set>

#include "core/ascii.h"
#include "core/atomic_files.h"
#include "core/case_folding.h"
#include "core/errors.h"
#include "core/file_removal.h"
#include "core/file_transaction.h"
#include "core/path_policy.h"
#include "core/path_text.h"
#include "core/pinned_directory.h"
#include "core/update_lock.h"
#include "delivery/curseforge_download.h"
#include "delivery/import_staging.h"
#include "delivery/import_state.h"
#include "delivery/leftovers.h"
#include "delivery/owned_files.h"
#include "delivery/pack_fixes.h"
#include "delivery/pack_layout.h"
#include "delivery/pack_overrides.h"
#include "delivery/quarantine.h"
#include "delivery/state_layout.h"

namespace korva::delivery {

namespace fs = std::filesystem;
using core::Json;

namespace {

constexpr std::string_view PACK_REPAIR = "pack-repair";

// The game directory as an absolute path without a trailing separator: its name and its parent
// place the shared staging folder.
fs::path checked_game_dir(const fs::path& instance) {
    core::checked_path(instance, "probe");
    fs::path absolute = fs::absolute(instance).lexically_normal();
    // A trailing separator leaves an empty file name. For example, "/games/x/" normalises to
    // "/games/x/", and parent_path turns it into "/games/x".
    if (!absolute.has_filename() && absolute.has_relative_path()) absolute = absolute.parent_path();
    return absolute;
}

bool is_jar_name(std::string_view name) {
    return core::ascii_lower(name).ends_with(".jar");
}

// Nanoseconds since the epoch, used as the name of a pack-repair quarantine folder.
std::string nanosecond_name() {
    return std::to_string(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
}

// The jars directly in the staging "mods" folder must be distinct under case folding (the
// game would load both) and real archives.
void check_staged_jars(const fs::path& staging) {
    const fs::path mods = core::checked_path(staging, "mods");
    if (core::entry_kind(mods) != core::EntryKind::directory) return;
    const core::PinnedDirectory directory(mods);
    std::vector<std::string> names = directory.list();
    // Names are sorted so the duplicate reported is the later one in sorted order, whatever order
    // the directory lists them in.
    std::sort(names.begin(), names.end());
    std::set<std::string> seen;
    for (const std::string& name : names) {
        if (!is_jar_name(name) || directory.kind(name) != core::EntryKind::file) continue;
        if (!seen.insert(core::case_fold(name)).second) throw ValueError("Дублирующийся JAR: " + name);
        if (!is_readable_zip(mods / core::path_from_utf8(name))) throw IntegrityError(std::string(CORRUPT_JAR) + name);
    }
}

// True when the record came from CurseForge and its project and file pair is one of files;
// override records never match.
bool listed_in(const std::span<const CurseForgeFile> files, const Json& record) {
    const Json* source = core::member(record, "source");
    if (!source || core::string_or(*source, "type") != "curseforge") return false;
    const std::optional<CurseForgeFile> pair = reference_file(*source, "projectId", "fileId");
    return pair && std::find(files.begin(), files.end(), *pair) != files.end();
}

}  // namespace

// Without a log function, lines go to print_line; progress may stay empty and is then skipped.
CurseForgeImporter::CurseForgeImporter(const fs::path& instance, std::string pack_id, LogFunction log,
                                       ProgressFunction progress, ImporterOptions options)
    : game_dir_(checked_game_dir(instance)),
      update_dir_(game_dir_ / STATE_DIR),
      pack_id_(std::move(pack_id)),
      log_(log ? std::move(log) : LogFunction(print_line)),
      progress_(std::move(progress)),
      options_(std::move(options)) {}

// Must run before the state is read, so a crash mid-transaction is rolled back or finished before
// anything is judged.
void CurseForgeImporter::settle() const {
    core::file_transaction::recover(game_dir_, TRANSACTION_SCOPE);
    remove_interrupted_temporaries(game_dir_);
}

// Any failure, the lock included, answers false rather than throwing.
bool CurseForgeImporter::verify() {
    try {
        return core::serialized(update_dir_, [&] { return verify_locked(); });
    } catch (const std::exception&) {
        return false;
    }
}

bool CurseForgeImporter::verify_locked() const {
    settle();
    const std::optional<Json> state = read_import_state(game_dir_);
    if (!state) return false;
    DirectoryPins installed(game_dir_);
    for (const Json& record : state->at("files")) {
        const std::string path = record.at("path").get<std::string>();
        const FileFacts facts = installed.facts(path);
        if (facts.kind != core::EntryKind::file) return false;
        // The player may edit the game's options and the pack's configuration.
        if (path == GAME_OPTIONS || path.starts_with("config/")) continue;
        const Json& size = record.at("size");
        const Json& sha256 = record.at("sha256");
        // A record with a malformed size or digest fails verification instead of throwing.
        if (!size.is_number_integer() || !sha256.is_string()) return false;
        if (facts.size != size.get<std::int64_t>()) return false;
        if (installed.sha256(path) != sha256.get<std::string>()) return false;
    }
    return true;
}

// Installed means the state names this pack id and the SHA-256 of the given archive; file contents
// are not checked here.
bool CurseForgeImporter::is_installed(const fs::path& archive_path) {
    try {
        return core::serialized(update_dir_, [&] {
            settle();
            const std::optional<Json> state = read_import_state(game_dir_);
            if (!state) return false;
            const Json* id = core::member(*state, "id");
            const Json* archive = core::member(*state, "sourceArchiveSha256");
            return id && id->is_string() && *id == pack_id_ && archive && archive->is_string() &&
                   *archive == archive_sha256(archive_path);
        });
    } catch (const std::exception&) {
        return false;
    }
}

void CurseForgeImporter::repair_installed() {
    core::serialized(update_dir_, [&] {
        settle();
        // Nothing happens unless this pack has a fix with files to remove and a state exists.
        const PackFix* fix = pack_fix(pack_id_);
        if (!fix || fix->remove.empty()) return;
        std::optional<Json> state = read_import_state(game_dir_);
        if (!state) return;
        Json kept = Json::array();
        std::optional<fs::path> folder;
        bool dropped = false;
        for (const Json& record : state->at("files")) {
            if (!listed_in(fix->remove, record)) {
                kept.push_back(record);
                continue;
            }
            dropped = true;
            const std::string path = record.at("path").get<std::string>();
            // A record is dropped from the state even when its file is already gone; only existing
            // files are moved.
            if (file_facts(game_dir_, path).kind != core::EntryKind::file) continue;
            // One quarantine folder per call, created only when the first file actually has to
            // move.
            if (!folder) {
                const fs::path repair =
                    core::checked_path(game_dir_, std::string(QUARANTINE) + "/" + std::string(PACK_REPAIR));
                folder = new_exclusive_folder(repair, nanosecond_name());
            }
            const std::string name(file_name_of(path));
            core::replace_file(core::checked_path(game_dir_, path), core::checked_path(*folder, name));
            log_("Отключён несовместимый компонент: " + name);
        }
        // The state is rewritten only when at least one record was dropped.
        if (!dropped) return;
        (*state)["files"] = std::move(kept);
        write_import_state(game_dir_, *state);
    });
}

std::vector<std::string> CurseForgeImporter::quarantine_extra_mods() {
    return core::serialized(update_dir_, [&] {
        settle();
        std::vector<std::string> moved;
        std::optional<Json> state;
        try {
            state = read_import_state(game_dir_);
        } catch (const std::exception&) {
            return moved;  // without a readable inventory nothing can be called extra
        }
        if (!state) return moved;
        // Allowed names are the case-folded file names of recorded mods paths, so "mods/Foo.jar"
        // also allows "foo.JAR".
        std::set<std::string> allowed;
        for (const std::string& path : recorded_paths(*state))
            if (path.starts_with("mods/")) allowed.insert(core::case_fold(file_name_of(path)));
        const fs::path mods = core::checked_path(game_dir_, "mods");
        if (core::entry_kind(mods) != core::EntryKind::directory) return moved;
        // A link or any other entry under a jar's name is as foreign as a file: the game would
        // load what it leads to. Names are taken as listed, a name the path rules refuse
        // elsewhere included: the entry exists here and must still go.
        const core::PinnedDirectory directory(mods);
        std::vector<std::string> extras;
        for (const std::string& name : directory.list())
            if (is_jar_name(name) && directory.kind(name) != core::EntryKind::directory &&
                !allowed.contains(core::case_fold(name)))
                extras.push_back(name);
        if (extras.empty()) return moved;
        std::sort(extras.begin(), extras.end());
        // All extras of one call go into a single new folder, named from local time.
        const core::PinnedDirectory folder(
            new_exclusive_folder(core::checked_path(game_dir_, QUARANTINE), local_time_name()));
        for (const std::string& name : extras) {
            directory.move_entry(name, folder);
            moved.push_back(name);
        }
        log_("Лишние моды перемещены в карантин: " + std::to_string(moved.size()));
        return moved;
    });
}

Json CurseForgeImporter::install(const fs::path& archive_path, const std::string& version) {
    return core::serialized(update_dir_, [&] { return install_locked(archive_path, version); });
}

Json CurseForgeImporter::install_locked(const fs::path& archive_path, const std::string& version) {
    settle();
    const auto [info, manifest] = inspect_pack(archive_path);
    // Read before any download: a damaged state stops the install there.
    const std::optional<Json> current = read_import_state(game_dir_);
    ImportStaging staging(game_dir_);

    const Json* listed = core::member(manifest, "files");
    // Pack fixes are applied to the references before counting, so the count and progress reflect
    // the fixed list.
    const Json references = apply_fixes(pack_id_, listed ? *listed : Json::array());
    const std::int64_t count = static_cast<std::int64_t>(references.size());
    // One step more than the downloads: the last step is the overrides. With 40 references,
    // progress goes 1/41 to 40/41, then 41/41.
    const std::int64_t total = count + 1;
    log_("Импорт " + info.name + ": " + std::to_string(count) + " модов");

    const CurseForgeAccess access{options_.transport, options_.sleep, curseforge_api_key()};
    std::vector<ImportedFile> files;
    for (std::int64_t index = 1; index <= count; ++index) {
        files.push_back(download_reference(references[static_cast<std::size_t>(index - 1)], staging.path(), access));
        if (progress_) progress_(index, total);
        log_("Загрузка модов: " + std::to_string(index) + " / " + std::to_string(count) + " — " +
             std::string(file_name_of(files.back().path)));
    }
    for (ImportedFile& file : extract_overrides(archive_path, info.overrides, staging.path()))
        files.push_back(std::move(file));
    if (progress_) progress_(total, total);
    // Run after the overrides are extracted, since overrides may add jars to mods as well.
    check_staged_jars(staging.path());

    const Json state = import_state({pack_id_, info, version, archive_sha256(archive_path), unix_seconds()}, files);
    swap_in(staging.path(), state, current);
    log_("Сборка " + info.name + " установлена");
    return state;
}

// Every old and new path is checked against the game directory, and each new one against staging,
// before the transaction starts.
void CurseForgeImporter::swap_in(const fs::path& staging, const Json& state, const std::optional<Json>& current) const {
    core::PinnedDirectory(game_dir_, true);
    const std::vector<std::string> previous = current ? recorded_paths(*current) : std::vector<std::string>{};
    const std::vector<std::string> installed = recorded_paths(state);
    for (const std::string& path : previous) core::checked_path(game_dir_, path);
    for (const std::string& path : installed) {
        core::checked_path(game_dir_, path);
        core::checked_path(staging, path);
    }

    // The player's game settings are never overwritten.
    const bool has_options = file_facts(game_dir_, GAME_OPTIONS).kind != core::EntryKind::missing;
    std::vector<core::file_transaction::Record> records;
    std::map<std::string, std::string> by_folded;  // case-folded path -> installed path
    for (const Json& record : state.at("files")) {
        const std::string path = record.at("path").get<std::string>();
        by_folded[core::case_fold(path)] = path;
        // An existing options file is left out of the copy, yet it stays in the recorded state
        // with the pack's digest.
        if (path == GAME_OPTIONS && has_options) continue;
        records.push_back({path, record.at("sha256").get<std::string>()});
    }
    // A previous file whose path differs from a new one only in letter case is the same file
    // on a case-insensitive disk: the copy replaces it, and deleting it as well would name one
    // file twice. Where the disk tells the two apart, the old one goes after the swap.
    std::vector<std::string> removed;
    std::vector<std::pair<std::string, std::string>> renamed;
    const std::set<std::string> kept(installed.begin(), installed.end());
    for (const std::string& path : previous) {
        // A path still installed, or the options file, is never deleted.
        if (kept.contains(path) || path == GAME_OPTIONS) continue;
        // For example, previous "mods/Foo.jar" and new "mods/foo.jar" fold alike. The pair goes to
        // renamed instead of removed, so the transaction names the file once.
        if (auto it = by_folded.find(core::case_fold(path)); it != by_folded.end())
            renamed.emplace_back(path, it->second);
        else
            removed.push_back(path);
    }
    std::sort(removed.begin(), removed.end());
    // Duplicates are removed so no path is deleted twice; unique needs the sort before it.
    removed.erase(std::unique(removed.begin(), removed.end()), removed.end());
    core::file_transaction::apply(game_dir_, TRANSACTION_SCOPE, staging, records, removed, IMPORT_STATE, state);

    // Old spellings are handled only after the transaction has put the new files in place.
    for (const auto& [old_path, new_path] : renamed) remove_old_spelling(game_dir_, old_path, new_path);
}

}  // namespace korva::delivery
