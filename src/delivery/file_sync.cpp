#include "delivery/file_sync.h"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "core/atomic_files.h"
#include "core/case_folding.h"
#include "core/errors.h"
#include "core/fault_point.h"
#include "core/file_record.h"
#include "core/file_removal.h"
#include "core/limits.h"
#include "core/path_policy.h"
#include "core/pinned_directory.h"
#include "core/staged_file.h"
#include "delivery/optional_mods.h"
#include "delivery/owned_files.h"
#include "delivery/pack_layout.h"
#include "delivery/pack_state.h"
#include "delivery/stage_area.h"
#include "delivery/state_layout.h"
#include "delivery/sync_journal.h"

namespace korva::delivery {

namespace fs = std::filesystem;
using core::Json;

namespace {

// Whether the installed file differs from the entry. A size mismatch spares the hashing, and so
// does a file unchanged since it was last found to have the entry's digest; an entry without a
// stated size is compared by its digest alone.
bool needs_download(DirectoryPins& game, core::FileRecord& verified, const PackFile& entry) {
    const FileFacts facts = game.facts(entry.path);
    if (facts.kind == core::EntryKind::missing) return true;
    // A rollback could not put a directory or device back: refused before anything is written.
    if (facts.kind != core::EntryKind::file) throw ValueError("Transaction path is not a regular file");
    if (entry.size > 0 && facts.size != entry.size) return true;
    if (verified.recorded(entry.path, entry.sha256)) return false;
    if (game.sha256(entry.path) != entry.sha256) return true;
    verified.remember(entry.path, entry.sha256);
    return false;
}

// A complete, verified stage file left by an earlier sync needs no download; answers its size.
std::optional<std::int64_t> complete_stage(const StageArea& stages, const PackRelease& release, const PackFile& entry) {
    const std::optional<StageSlot> slot = stages.existing(release, entry);
    if (!slot || slot->directory.kind(slot->name) != core::EntryKind::file) return std::nullopt;
    const std::int64_t size = size_in(slot->directory, slot->name);
    if (entry.size > 0 && size != entry.size) return std::nullopt;
    if (sha256_in(slot->directory, slot->name) != entry.sha256) return std::nullopt;
    return size;
}

bool in_optional_group(const PackRelease& release, const std::string& path) {
    return std::any_of(release.optional_mods.begin(), release.optional_mods.end(), [&](const OptionalMod& group) {
        return std::find(group.files.begin(), group.files.end(), path) != group.files.end();
    });
}

std::string file_name(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

struct Plan {
    Json previous_state;
    std::vector<const PackFile*> wanted;
    std::vector<const PackFile*> pending;
    std::vector<std::string> removed;
};

class FileSync {
public:
    FileSync(const fs::path& game_dir, const PackRelease& release, DeliveryRecorder& recorder,
             const DownloadSettings& settings)
        : game_dir_(game_dir),
          release_(release),
          recorder_(recorder),
          settings_(settings),
          verified_(game_dir, std::string(VERIFIED_PACK_FILES)) {}

    void run();

private:
    Plan plan();
    void download_pending(const Plan& plan, std::int64_t total);
    void install(const Plan& plan, std::int64_t total);
    void swap_in(std::span<const PackFile* const> files, DirectoryPins& targets);
    void set_aside(const std::string& path);

    const fs::path& game_dir_;
    const PackRelease& release_;
    DeliveryRecorder& recorder_;
    const DownloadSettings& settings_;
    std::optional<StageArea> stages_;
    core::FileRecord verified_;
    std::int64_t removed_count_ = 0;
};

Plan FileSync::plan() {
    Plan plan;
    plan.previous_state = read_pack_state(game_dir_);
    const std::set<std::string> roots(ALLOWED_ROOTS.begin(), ALLOWED_ROOTS.end());
    std::vector<std::string> paths;
    for (const PackFile& file : release_.files) paths.push_back(file.path);
    core::validate_paths(game_dir_, paths, roots);
    for (const OptionalMod& group : release_.optional_mods) core::validate_paths(game_dir_, group.files, roots);

    recorder_.set(InstallState::PREPARING);
    const auto previous = managed_files(plan.previous_state);
    std::int64_t required = 0;
    for (const PackFile& file : release_.files) required += file.size;
    for (const auto& [path, digest] : previous)
        if (FileFacts facts = file_facts(game_dir_, path); facts.kind == core::EntryKind::file) required += facts.size;
    core::ensure_space(game_dir_, required);
    core::PinnedDirectory(core::checked_path(game_dir_, STATE_DIR), true);

    const Selections selections = resolve_selections(release_, read_selections(game_dir_));
    write_selections(game_dir_, selections);

    // Compared under case folding: a release that only changes the letter case of a path keeps
    // the file, which on a case-insensitive disk is the very file it installs.
    std::unordered_set<std::string> kept;
    std::unordered_map<std::string, const PackFile*> replaced_by;  // case-folded path -> wanted file
    for (const PackFile& file : release_.files) {
        if (file.mode == "preserve" || is_wanted(release_, file, selections)) kept.insert(core::case_fold(file.path));
        if (is_wanted(release_, file, selections)) {
            plan.wanted.push_back(&file);
            if (file.mode != "preserve") replaced_by.emplace(core::case_fold(file.path), &file);
        }
    }
    recorder_.log("CHECKING • файлов: " + std::to_string(plan.wanted.size()));
    DirectoryPins installed(game_dir_);
    for (const PackFile* file : plan.wanted)
        if (needs_download(installed, verified_, *file)) plan.pending.push_back(file);
    for (const auto& [path, digest] : previous) {
        const std::string folded = core::case_fold(path);
        if (!kept.contains(folded)) {
            plan.removed.push_back(path);
            continue;
        }
        // A release that only changes the letter case of a path installs the same file: on a
        // disk that ignores case the new spelling replaces the old one in place; where case
        // matters the old one would stay beside it (a mod loaded twice), so it is removed with
        // the other removals, under the journal. A player's copy of a preserved file is never
        // touched.
        if (auto it = replaced_by.find(folded); it != replaced_by.end() && it->second->path != path &&
                                                is_separate_spelling(game_dir_, path, it->second->path))
            plan.removed.push_back(path);
    }
    std::sort(plan.removed.begin(), plan.removed.end());
    return plan;
}

void FileSync::download_pending(const Plan& plan, std::int64_t total) {
    std::int64_t transferred = 0;
    for (const PackFile* file : plan.pending) {
        recorder_.log("DOWNLOADING • " + file->name);
        if (std::optional<std::int64_t> size = complete_stage(*stages_, release_, *file)) {
            transferred += *size;
            recorder_.emit_progress("verifying", file->path, transferred, total);
        } else {
            const StageSlot slot = stages_->slot(release_, *file);
            download_file(slot.directory, slot.name, *file, transferred, total, recorder_, settings_);
        }
        core::fault_point("sync.after_download");
    }
}

// Moves verified stage files onto their targets. Their content is made durable before the first
// rename, with one sync of the file system where there is one and else file by file; the
// directories are synced once for the whole batch, before anything relies on the new names.
void FileSync::swap_in(std::span<const PackFile* const> files, DirectoryPins& targets) {
    const core::DirectorySync mode =
        stages_->sync_file_system() ? core::DirectorySync::content_by_caller : core::DirectorySync::by_caller;
    for (const PackFile* file : files) {
        const std::optional<StageSlot> slot = stages_->existing(release_, *file);
        if (!slot) throw ValueError("Verified download is missing: " + file->path);
        const core::PinnedDirectory* target = targets.parent_of(file->path, true);
        core::replace_in(slot->directory, slot->name, *target, file_name_of(file->path), std::nullopt, mode);
        verified_.remember(file->path, file->sha256);
        core::fault_point("sync.after_replace");
    }
    targets.sync_all();
    for (const PackFile* file : files) stages_->prune(release_, *file);
}

void FileSync::set_aside(const std::string& path) {
    const fs::path cache = core::checked_path(game_dir_, OPTIONAL_CACHE);
    core::PinnedDirectory(cache, true);
    core::replace_file(core::checked_path(game_dir_, path), core::checked_path(cache, file_name(path)));
}

void FileSync::install(const Plan& plan, std::int64_t total) {
    DirectoryPins targets(game_dir_);
    auto is_regular_file = [&](const std::string& path) { return targets.facts(path).kind == core::EntryKind::file; };
    SyncJournal journal;
    journal.previous_state = plan.previous_state;
    for (const PackFile* file : plan.pending)
        journal.files.push_back({file->path, is_regular_file(file->path), "pending", {}});
    std::vector<std::size_t> present_removed;
    for (const std::string& path : plan.removed) {
        const bool present = is_regular_file(path);
        if (present) present_removed.push_back(journal.files.size());
        journal.files.push_back({path, present, "pending", {}});
    }
    write_journal(game_dir_, journal);
    core::fault_point("sync.after_journal");

    for (std::size_t first = 0; first < plan.pending.size(); first += PREPARE_BATCH) {
        const std::size_t last = std::min(first + PREPARE_BATCH, plan.pending.size());
        std::vector<std::size_t> batch(last - first);
        for (std::size_t i = first; i < last; ++i) batch[i - first] = i;
        prepare_items(game_dir_, journal, batch);
        core::fault_point("sync.after_prepare");
        swap_in(std::span(plan.pending).subspan(first, last - first), targets);
    }
    for (const std::string& path : plan.removed) recorder_.log("CLEANING • " + path);
    for (std::size_t first = 0; first < present_removed.size(); first += PREPARE_BATCH) {
        const std::size_t last = std::min(first + PREPARE_BATCH, present_removed.size());
        const std::span<const std::size_t> batch(present_removed.data() + first, last - first);
        prepare_items(game_dir_, journal, batch);
        core::fault_point("sync.after_prepare");
        for (std::size_t index : batch) {
            const std::string& path = journal.files[index].path;
            if (in_optional_group(release_, path))
                set_aside(path);
            else
                core::unlink_file(core::checked_path(game_dir_, path));
            ++removed_count_;
            core::fault_point("sync.after_remove");
        }
    }

    const Json state = file_form_state(release_, plan.wanted, unix_seconds());
    recorder_.emit_progress("finalizing", std::nullopt, total, total);
    core::atomic_json(core::checked_path(game_dir_, PACK_STATE), state);
    core::fault_point("sync.after_state");
    // The commit: from here on the new installation stands.
    core::unlink_file(core::checked_path(game_dir_, SYNC_JOURNAL));
    core::fault_point("sync.after_commit");
}

void FileSync::run() {
    const Plan planned = plan();
    core::remove_owned_tree(game_dir_, BACKUP_FILES);
    stages_.emplace(game_dir_);
    std::int64_t total = 0;
    for (const PackFile* file : planned.pending) total += file->size;
    try {
        download_pending(planned, total);
        recorder_.log("APPLYING • проверенные файлы");
        recorder_.emit_progress("applying", std::nullopt, total, total);
        install(planned, total);
    } catch (...) {
        recorder_.log("ROLLING_BACK • ошибка установки");
        recover_incomplete_update(game_dir_, recorder_);
        throw;
    }
    // Only a committed installation is recorded; what a rollback put back is hashed next time.
    std::unordered_set<std::string_view> wanted;
    for (const PackFile* file : planned.wanted) wanted.insert(file->path);
    verified_.retain([&](const std::string& path) { return wanted.contains(path); });
    verified_.save();
    const std::int64_t done = std::max<std::int64_t>(total, 1);
    recorder_.emit_progress("ready", std::nullopt, done, done);
    recorder_.log("COMPLETE • скачано " + std::to_string(planned.pending.size()) + " • удалено " +
                  std::to_string(removed_count_));
}

}  // namespace

void sync_files(const fs::path& game_dir, const PackRelease& release, DeliveryRecorder& recorder,
                const DownloadSettings& settings) {
    FileSync(game_dir, release, recorder, settings).run();
}

}  // namespace korva::delivery
