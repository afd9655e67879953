#pragma once
// What the play flow works with, handed to the window at construction so tests can run the window
// and the jobs over fakes: the configuration file, the catalog, the account service, and
// factories for the per-operation modpack updater, pack importer and game starter.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/catalog.h"
#include "core/json.h"
#include "delivery/audit.h"
#include "delivery/install_state.h"
#include "delivery/manifest.h"
#include "launch/game_process.h"
#include "launch/minecraft_launcher.h"
#include "launch/ping.h"
#include "services/account_client.h"

namespace korva::play {

// The account service operations the window uses.
class AccountService {
public:
    virtual ~AccountService() = default;
    virtual services::KorvaProfile login(const std::string& identifier, const std::string& password) = 0;
    // Never throws for a service failure: an unusable session reads as nothing.
    virtual std::optional<services::KorvaProfile> restore() = 0;
    virtual void logout() = 0;
    // World id → access entry ("mode", "allowed", "message").
    virtual core::Json build_access() = 0;
    virtual std::string game_ticket() = 0;
    // Whether a session signed in now outlives this run (not without a credential store).
    virtual bool session_remembered() { return true; }
    // The service's base URL and the session token read afresh, for the network's other services
    // that accept the same session (the control plane). Nothing without a service or a session.
    virtual std::string base_url() const { return {}; }
    virtual std::optional<std::string> session_token() { return std::nullopt; }
};

// One world's modpack delivery, made per operation over one game directory.
class PackUpdater {
public:
    virtual ~PackUpdater() = default;
    virtual std::optional<delivery::PackRelease> update_if_needed(const std::string& manifest_url) = 0;
    virtual bool can_launch_offline() = 0;
    virtual delivery::RepairResult repair(const std::string& manifest_url) = 0;
    virtual std::string installed_version() = 0;
    virtual core::Json optional_catalog() = 0;
    virtual std::map<std::string, bool> optional_selections() = 0;
    virtual void set_optional_enabled(const std::string& mod_id, bool enabled) = 0;
    // The stored delivery state the windows show, its audit and the moves the windows make.
    // Updaters without a stored state answer an empty snapshot and ignore the moves.
    virtual delivery::InstallSnapshot delivery_snapshot() { return {}; }
    virtual delivery::AuditReport audit_managed_files() { return {}; }
    virtual void set_delivery(delivery::InstallState) {}
    virtual void mark_running(bool) {}
};

// Installs and checks a built-in pack archive in a game directory.
class PackImporter {
public:
    virtual ~PackImporter() = default;
    virtual void repair_installed() = 0;
    virtual bool is_installed(const std::filesystem::path& archive) = 0;
    virtual bool verify() = 0;
    virtual void install(const std::filesystem::path& archive) = 0;
    virtual void quarantine_extra_mods() = 0;
};

// Installs what a launch needs and starts the game.
class GameStarter {
public:
    virtual ~GameStarter() = default;
    virtual launch::GameProcess launch(const launch::LaunchRequest& request) = 0;
};

// One of the player's own instances, as far as a launch needs it.
struct UserInstance {
    std::string id;
    std::filesystem::path directory;
    std::string minecraft_version;
    std::string loader;
    std::string loader_version;
    std::int64_t memory_mb = 4096;
    std::int64_t min_memory_mb = 1024;
    std::string java_path;
    std::int64_t java_major = 0;
    std::vector<std::string> jvm_args;
    std::int64_t resolution_width = 0;
    std::int64_t resolution_height = 0;
};

// The player's own instances: loading one, and writing its launch records.
class UserInstanceStore {
public:
    virtual ~UserInstanceStore() = default;
    virtual UserInstance load(const std::string& instance_id) = 0;
    // Writes `fields` (launch-record keys such as "last_launch" with their values) into the record
    // as it is stored at that moment, so changes made while the game ran are kept.
    virtual void record_launch(const std::string& instance_id, const core::Json& fields) = 0;
    // Holds the instance as running (its files neither moved, deleted nor their mods changed) for
    // as long as the answer is kept; a store without such changes holds nothing.
    virtual std::shared_ptr<void> hold_while_running(const std::string& instance_id) {
        (void)instance_id;
        return nullptr;
    }
};

using delivery::LogFunction;
using delivery::ProgressEventFunction;
using delivery::ProgressFunction;

using UpdaterFactory = std::function<std::unique_ptr<PackUpdater>(
    const std::filesystem::path& game_dir, LogFunction log, ProgressFunction progress,
    ProgressEventFunction progress_event, const std::string& world_id)>;
using ImporterFactory = std::function<std::unique_ptr<PackImporter>(
    const std::filesystem::path& game_dir, const std::string& pack_id, LogFunction log, ProgressFunction progress)>;
using StarterFactory = std::function<std::unique_ptr<GameStarter>(const std::filesystem::path& game_dir,
                                                                  LogFunction log, ProgressFunction progress)>;
// A world's live status: players online and maximum; throws when the server cannot be reached.
using Pinger = std::function<launch::PlayerCount(const std::string& address)>;

struct LauncherServices {
    std::filesystem::path config_file;
    // Where instances/ and user-instances/ live when the configuration names no install_root.
    std::filesystem::path app_data_dir;
    std::vector<app::Project> projects;
    std::shared_ptr<AccountService> account;
    UpdaterFactory updater;
    ImporterFactory importer;
    StarterFactory starter;
    Pinger pinger;
    std::shared_ptr<UserInstanceStore> instances;  // none: own instances cannot start
};

// The real services over the app data directory: the account client on the OS credential store,
// ModpackUpdater, the built-in pack importer, MinecraftLauncher and the server list ping.
LauncherServices default_services();

// An account service that reaches nothing: no session, no access answer, no ticket. For runs that
// must not touch the network (the smoke test, the screenshot tool).
std::shared_ptr<AccountService> offline_account_service();
// default_services() with the offline account and no server checks.
LauncherServices offline_services();

// The account service over a given client (the default one talks to the network's service).
std::shared_ptr<AccountService> account_service(std::shared_ptr<services::KorvaAccountClient> client);
// The store of own instances under the storage root the configuration file names at each call.
std::shared_ptr<UserInstanceStore> configured_instance_store(std::filesystem::path config_file,
                                                             std::filesystem::path app_data_dir);
// The real factories; tests pass the bench's transport.
UpdaterFactory modpack_updater_factory(core::TransportOptions transport = {});
StarterFactory minecraft_starter_factory(core::TransportOptions transport = {});
ImporterFactory default_pack_importer_factory();
Pinger server_pinger();

}  // namespace korva::play
