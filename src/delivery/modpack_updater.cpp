/*
 * Runs modpack updates for one game directory and reports them through recorder_, which holds the
 * install state and the operation id. Every mutating entry point runs under core::serialized on
 * the state directory. update_if_needed settles interrupted work, fetches the manifest, installs
 * the file form through sync_files or the archive form through download and install_archive, then
 * removes superseded downloads. Construction also settles leftovers when a sync journal or
 * transaction operation entry exists. delivery_snapshot reads the stored state without taking the
 * lock.
 */
#include "delivery/modpack_updater.h"

#include <openssl/rand.h>

#include <array>

#include "core/errors.h"
#include "core/file_transaction.h"
#include "core/origin.h"
#include "core/path_policy.h"
#include "core/update_lock.h"
#include "core/uuid.h"
#include "delivery/archive_form.h"
#include "delivery/error_kind.h"
#include "delivery/file_sync.h"
#include "delivery/leftovers.h"
#include "delivery/optional_mods.h"
#include "delivery/owned_files.h"
#include "delivery/pack_layout.h"
#include "delivery/pack_state.h"
#include "delivery/state_layout.h"
#include "delivery/sync_journal.h"

namespace korva::delivery {

namespace fs = std::filesystem;
using core::Json;

namespace {

// Sixteen bytes come from OpenSSL's generator and are formatted by core::uuid_text; if the
// generator fails, this throws rather than returning an id.
std::string new_operation_id() {
    std::array<unsigned char, 16> bytes;
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
        throw RuntimeError("Cannot make an operation id");
    return core::uuid_text(bytes, 4);
}

// Checking a dummy child runs the path policy on game_dir and throws if it is refused; the
// absolute form is kept so that later joins do not depend on the current directory.
fs::path checked_game_dir(const fs::path& game_dir) {
    core::checked_path(game_dir, "probe");
    return fs::absolute(game_dir);
}

// States that only an operation in progress may show: once no update holds the lock, one left
// behind by a crash or a kill must not keep the play button disabled.
bool held_only_while_working(InstallState state) {
    return state == InstallState::CHECKING || state == InstallState::PREPARING || state == InstallState::DOWNLOADING ||
           state == InstallState::VERIFYING || state == InstallState::RUNNING;
}

}  // namespace

ModpackUpdater::ModpackUpdater(const fs::path& game_dir, LogFunction log, ProgressFunction progress,
                               ProgressEventFunction progress_event, std::string instance_id, UpdaterOptions options)
    : game_dir_(checked_game_dir(game_dir)),
      state_dir_(game_dir_ / STATE_DIR),
      options_(std::move(options)),
      recorder_(game_dir_, new_operation_id(), std::move(instance_id), std::move(log), std::move(progress),
                std::move(progress_event)) {
    recorder_.set_progress_interval(options_.progress_interval);
    // Any entry at the sync journal path or the transaction operation path counts as leftover
    // work, and only then does construction take the lock.
    const bool interrupted =
        file_facts(game_dir_, SYNC_JOURNAL).kind != core::EntryKind::missing ||
        core::entry_kind(core::checked_path(game_dir_, core::file_transaction::OPERATION)) != core::EntryKind::missing;
    if (interrupted) core::serialized(state_dir_, [&] { settle_interrupted_work(); });
    // A download resumed by this updater continues under the operation id (and log prefix) it
    // started with.
    if (std::optional<InstallSnapshot> stored = recorder_.stored()) {
        // Only a stored DOWNLOADING, VERIFYING or PREPARING state with a non-empty id is adopted;
        // any other state keeps the fresh id.
        const InstallState state = stored->state;
        if ((state == InstallState::DOWNLOADING || state == InstallState::VERIFYING ||
             state == InstallState::PREPARING) &&
            !stored->operation_id.empty())
            recorder_.adopt_operation_id(stored->operation_id);
    }
}

// Both callers hold the update lock: the constructor calls this only when leftovers exist, and
// update_locked calls it on every update.
void ModpackUpdater::settle_interrupted_work() {
    core::file_transaction::recover(game_dir_, TRANSACTION_SCOPE);
    recover_incomplete_update(game_dir_, recorder_);
    remove_stale_staging(game_dir_);
    remove_interrupted_temporaries(game_dir_);
}

DownloadSettings ModpackUpdater::download_settings(const std::string& manifest_url) const {
    DownloadSettings settings;
    settings.transport = options_.transport;
    settings.sleep = options_.sleep;
    const std::set<std::string> trusted = trusted_download_hosts();
    // This is the same trust list as the manifest fetch.
    settings.allowed_hosts.assign(trusted.begin(), trusted.end());
    // The manifest may name files on its own host; those must be downloadable too.
    settings.allowed_hosts.push_back(core::origin(manifest_url).host);
    return settings;
}

std::optional<PackRelease> ModpackUpdater::update_if_needed(const std::string& manifest_url, bool force) {
    return core::serialized(state_dir_, [&] { return update_locked(manifest_url, force); });
}

// Errors before and after the fetch are recorded through recorder_.fail and rethrown. The fetch
// sits outside both try blocks because fetch records its own outcome, which may be READY.
std::optional<PackRelease> ModpackUpdater::update_locked(const std::string& manifest_url, bool force) {
    std::optional<PackRelease> release;
    try {
        settle_interrupted_work();
        recorder_.set(InstallState::CHECKING);
        recorder_.log("Получение manifest…");
    } catch (const std::exception& error) {
        recorder_.fail(error);
        throw;
    }
    release = fetch(manifest_url);
    try {
        // With no release, the state is READY only when the last verified build can launch
        // offline; otherwise it is FAILED with the kind "internal".
        if (!release) {
            // Nothing to install: the last verified build is all there is.
            if (can_launch_offline())
                recorder_.set(InstallState::READY);
            else
                recorder_.set(InstallState::FAILED, {}, 0, std::nullopt, "internal");
        } else {
            if (!release->is_archive())
                sync_files(game_dir_, *release, recorder_, download_settings(manifest_url));
            else
                update_archive(*release, force);
            // This is reached only after a successful sync or install, so a throw leaves older
            // caches in place.
            remove_superseded_downloads(game_dir_, *release);
        }
    } catch (const std::exception& error) {
        recorder_.fail(error);
        throw;
    }
    return release;
}

std::optional<PackRelease> ModpackUpdater::fetch(const std::string& manifest_url) {
    try {
        return fetch_manifest(manifest_url, options_.transport);
    } catch (const std::exception& error) {
        // Even when offline launch is allowed, the fetch error is rethrown; only the recorded
        // state differs, READY instead of FAILED.
        bool offline = false;
        try {
            offline = can_launch_offline();
        } catch (const std::exception& check) {
            // The fetch failure is what the player must see; a damaged state only rules out
            // launching offline.
            recorder_.log(std::string("Offline check failed: ") + check.what());
        }
        if (offline)
            recorder_.set(InstallState::READY);
        else
            recorder_.fail(error);
        throw;
    }
}

void ModpackUpdater::update_archive(const PackRelease& release, bool force) {
    // For the same version without force, a clean audit over a non-empty inventory ends the
    // update. An empty inventory forces a reinstall, since an audit over no files proves nothing.
    if (!force && release.version == installed_version()) {
        const AuditReport report = audit_installation(game_dir_, recorder_);
        const std::optional<Json> state = read_pack_state_leniently(game_dir_);
        const bool inventory = state && !managed_files(*state).empty();
        if (inventory && report.missing.empty() && report.changed.empty()) {
            recorder_.log("Сборка проверена — все моды актуальны");
            recorder_.set(InstallState::READY);
            return;
        }
        const std::string cached = std::string(STATE_DIR) + "/" + archive_name(release);
        fs::path archive = game_dir_ / cached;
        // The cached archive is reused only when it is a regular file whose digest equals the
        // release's sha256; otherwise it is downloaded again.
        const bool reusable = file_facts(game_dir_, cached).kind == core::EntryKind::file &&
                              owned_file_sha256(game_dir_, cached) == release.sha256;
        if (!reusable) archive = download_locked(release);
        recorder_.log("Восстанавливаю отсутствующие или изменённые файлы сборки…");
        install_archive(game_dir_, archive, release, recorder_);
    } else {
        // A new version, or force, always downloads before installing.
        install_archive(game_dir_, download_locked(release), release, recorder_);
    }
    recorder_.set(InstallState::READY);
}

RepairResult ModpackUpdater::repair(const std::string& manifest_url) {
    recorder_.log("CHECKING • режим восстановления сборки");
    // The audit runs before the forced update, so repaired counts files missing or changed
    // beforehand; for example, two such files give 2.
    const AuditReport report = audit_managed_files();
    const std::optional<PackRelease> release = update_if_needed(manifest_url, true);
    RepairResult result;
    result.repaired = static_cast<std::int64_t>(report.missing.size() + report.changed.size());
    if (!release) return result;
    // For an archive-form release files is empty, so checked is 0 and nothing is added to
    // downloaded.
    result.checked = static_cast<std::int64_t>(release->files.size());
    for (const PackFile& file : release->files) {
        const auto listed = [&](const std::vector<std::string>& paths) {
            return std::find(paths.begin(), paths.end(), file.path) != paths.end();
        };
        // downloaded sums the declared sizes of audited files, for example 10 + 5 = 15 bytes for
        // two changed files.
        if (listed(report.missing) || listed(report.changed)) result.downloaded += file.size;
    }
    return result;
}

std::string ModpackUpdater::installed_version() const {
    return delivery::installed_version(game_dir_);
}

AuditReport ModpackUpdater::audit_managed_files() const {
    return audit_installation(game_dir_, recorder_);
}

bool ModpackUpdater::can_launch_offline() const {
    return offline_launch_allowed(game_dir_);
}

InstallSnapshot ModpackUpdater::delivery_snapshot() const {
    InstallSnapshot none;
    none.instance_id = recorder_.instance_id();
    try {
        std::optional<InstallSnapshot> snapshot = recorder_.stored();
        if (!snapshot) return none;
        const InstallState state = snapshot->state;
        bool settled = false;
        // A stored APPLYING or FINALIZING state counts as settled once the sync journal is gone.
        if (state == InstallState::APPLYING || state == InstallState::FINALIZING)
            settled = file_facts(game_dir_, SYNC_JOURNAL).kind == core::EntryKind::missing;
        // Looked at without taking the lock: an update starting at this instant must not fail.
        if (held_only_while_working(state)) settled = !core::update_lock_held(state_dir_);
        // A settled state becomes NOT_INSTALLED or READY, depending on whether a version is
        // installed.
        if (settled) snapshot->state = installed_version().empty() ? InstallState::NOT_INSTALLED : InstallState::READY;
        return *snapshot;
    } catch (const std::exception&) {
        // Any failure while reading state gives a snapshot that carries only the instance id.
        return none;
    }
}

InstallSnapshot ModpackUpdater::set_delivery(InstallState state, std::string_view current_file, std::int64_t done,
                                             std::optional<std::int64_t> total, std::string_view error_kind,
                                             std::string_view error) {
    return recorder_.set(state, current_file, done, total, error_kind, error);
}

InstallSnapshot ModpackUpdater::mark_running(bool running) {
    // Leaving RUNNING always records READY, not the state held before.
    return recorder_.set(running ? InstallState::RUNNING : InstallState::READY);
}

std::string ModpackUpdater::classify_error(const std::exception& error) {
    return delivery::classify_error(error);
}

Json ModpackUpdater::optional_catalog() const {
    const Json state = read_pack_state(game_dir_);
    const Json* catalog = core::member(state, "optional_catalog");
    return catalog && catalog->is_array() ? *catalog : Json::array();
}

std::map<std::string, bool> ModpackUpdater::optional_selections() const {
    return read_selections(game_dir_);
}

void ModpackUpdater::set_optional_enabled(const std::string& mod_id, bool enabled) {
    // The new selection is computed by switched against the stored catalog and the current
    // selections, then written whole.
    write_selections(game_dir_, switched(optional_catalog(), read_selections(game_dir_), mod_id, enabled));
}

fs::path ModpackUpdater::download(const PackRelease& release) {
    return core::serialized(state_dir_, [&] { return download_locked(release); });
}

// Callers that already hold the lock, such as update_archive, use this; download and apply take
// the lock themselves.
fs::path ModpackUpdater::download_locked(const PackRelease& release) {
    return download_archive(game_dir_, release, recorder_, options_.transport, options_.archive_budget);
}

void ModpackUpdater::apply(const fs::path& archive_path, const PackRelease& release) {
    core::serialized(state_dir_, [&] { install_archive(game_dir_, archive_path, release, recorder_); });
}

}  // namespace korva::delivery
