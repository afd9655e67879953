#pragma once
// Keeps one world's game directory in step with the world's modpack manifest: installs and
// updates (archive or file form), audits and repairs the installed files, keeps the player's
// optional-mod choices, and persists the delivery state the windows show. One updater is made
// per operation and per game directory; making one first settles any interrupted update.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/transport_options.h"
#include "delivery/archive_form.h"
#include "delivery/audit.h"
#include "delivery/delivery_recorder.h"
#include "delivery/install_state.h"
#include "delivery/manifest.h"
#include "delivery/resumable_download.h"

namespace korva::delivery {

// What the updater needs from outside besides the game directory; tests and the local network
// stand-in pass their transport, tests a sleeper that does not wait.
struct UpdaterOptions {
    core::TransportOptions transport;
    Sleeper sleep;
    // How often progress of a transfer may rewrite delivery-state.json (state changes are
    // always written at once).
    std::chrono::milliseconds progress_interval{250};
    // The whole time an archive download may take from the moment its connection opens.
    std::chrono::milliseconds archive_budget{ARCHIVE_BUDGET};
};

class ModpackUpdater {
public:
    // Throws the path policy's errors for an unusable game directory, the lock's message when an
    // interrupted update needs settling while another operation runs, and the recovery errors
    // of an interrupted update that cannot be settled.
    explicit ModpackUpdater(const std::filesystem::path& game_dir, LogFunction log = print_line,
                            ProgressFunction progress = {}, ProgressEventFunction progress_event = {},
                            std::string instance_id = {}, UpdaterOptions options = {});

    const std::filesystem::path& game_dir() const { return game_dir_; }
    const std::filesystem::path& state_dir() const { return state_dir_; }
    const std::filesystem::path& update_dir() const { return state_dir_; }
    const std::string& operation_id() const { return recorder_.operation_id(); }
    const std::string& instance_id() const { return recorder_.instance_id(); }

    // Brings the game directory up to the manifest's release under the update lock and answers
    // the release now installed; nothing when the manifest describes none.
    std::optional<PackRelease> update_if_needed(const std::string& manifest_url, bool force = false);
    RepairResult repair(const std::string& manifest_url);

    std::string installed_version() const;
    AuditReport audit_managed_files() const;
    bool can_launch_offline() const;

    InstallSnapshot delivery_snapshot() const;
    // Persists a state; the windows record READY and REPAIR_REQUIRED through it.
    InstallSnapshot set_delivery(InstallState state, std::string_view current_file = {}, std::int64_t done = 0,
                                 std::optional<std::int64_t> total = std::nullopt, std::string_view error_kind = {},
                                 std::string_view error = {});
    InstallSnapshot mark_running(bool running);
    static std::string classify_error(const std::exception& error);

    core::Json optional_catalog() const;
    std::map<std::string, bool> optional_selections() const;
    void set_optional_enabled(const std::string& mod_id, bool enabled);

    // The archive form: the verified archive's path, and its transactional install.
    std::filesystem::path download(const PackRelease& release);
    void apply(const std::filesystem::path& archive_path, const PackRelease& release);

private:
    std::optional<PackRelease> update_locked(const std::string& manifest_url, bool force);
    std::optional<PackRelease> fetch(const std::string& manifest_url);
    void update_archive(const PackRelease& release, bool force);
    std::filesystem::path download_locked(const PackRelease& release);
    void settle_interrupted_work();
    DownloadSettings download_settings(const std::string& manifest_url) const;

    std::filesystem::path game_dir_;
    std::filesystem::path state_dir_;
    UpdaterOptions options_;
    DeliveryRecorder recorder_;
};

}  // namespace korva::delivery
