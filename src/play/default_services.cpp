/*
 * Builds the services the launcher window uses. Thin adapters turn the account client, the modpack
 * updater and the game launcher into the play interfaces, and factories create a per-world updater
 * and starter when asked. offline_services assembles everything with an account that cannot sign
 * in and sets no pinger. default_services starts from it and swaps in the networked account and a
 * server pinger. Each factory captures its transport options by value, so every object it creates
 * later gets the same settings.
 */
#include "app/config.h"
#include "delivery/modpack_updater.h"
#include "play/services.h"

namespace korva::play {
namespace {

// Passes each account call straight to the client, which is held by shared_ptr and so can be
// shared with other owners.
class ClientAccount final : public AccountService {
public:
    explicit ClientAccount(std::shared_ptr<services::KorvaAccountClient> client) : client_(std::move(client)) {}
    services::KorvaProfile login(const std::string& identifier, const std::string& password) override {
        return client_->login(identifier, password);
    }
    std::optional<services::KorvaProfile> restore() override { return client_->restore(); }
    void logout() override { client_->logout(); }
    core::Json build_access() override { return client_->build_access(); }
    std::string game_ticket() override { return client_->game_ticket(); }
    bool session_remembered() override { return client_->session_remembered(); }
    std::string base_url() const override { return client_->base_url(); }
    std::optional<std::string> session_token() override { return client_->session_token(); }

private:
    std::shared_ptr<services::KorvaAccountClient> client_;
};

class ModpackPackUpdater final : public PackUpdater {
public:
    // Forwards whatever arguments it receives to the ModpackUpdater constructor, so the factory
    // below decides the argument list.
    template <class... Args>
    explicit ModpackPackUpdater(Args&&... args) : updater_(std::forward<Args>(args)...) {}
    std::optional<delivery::PackRelease> update_if_needed(const std::string& manifest_url) override {
        return updater_.update_if_needed(manifest_url);
    }
    bool can_launch_offline() override { return updater_.can_launch_offline(); }
    delivery::RepairResult repair(const std::string& manifest_url) override { return updater_.repair(manifest_url); }
    std::string installed_version() override { return updater_.installed_version(); }
    core::Json optional_catalog() override { return updater_.optional_catalog(); }
    std::map<std::string, bool> optional_selections() override { return updater_.optional_selections(); }
    void set_optional_enabled(const std::string& mod_id, bool enabled) override {
        updater_.set_optional_enabled(mod_id, enabled);
    }
    delivery::InstallSnapshot delivery_snapshot() override { return updater_.delivery_snapshot(); }
    delivery::AuditReport audit_managed_files() override { return updater_.audit_managed_files(); }
    void set_delivery(delivery::InstallState state) override { updater_.set_delivery(state); }
    void mark_running(bool running) override { updater_.mark_running(running); }

private:
    delivery::ModpackUpdater updater_;
};

class MinecraftStarter final : public GameStarter {
public:
    MinecraftStarter(const std::filesystem::path& game_dir, LogFunction log, ProgressFunction progress,
                     core::TransportOptions transport)
        : launcher_(
              game_dir,
              [log](std::string_view line) {
                  // The launcher logs string_views while the play flow logs strings, so each line
                  // is copied; with an empty log function, lines are dropped rather than calling
                  // it.
                  if (log) log(std::string(line));
              },
              std::move(progress), std::move(transport)) {}
    launch::GameProcess launch(const launch::LaunchRequest& request) override { return launcher_.launch(request); }

private:
    launch::MinecraftLauncher launcher_;
};

// Stands in where no account service is reachable: restore reports no saved session and logout
// does nothing, while sign-in, build access and game tickets throw AccountError. Members not
// overridden here keep the AccountService base behaviour.
class OfflineAccount final : public AccountService {
public:
    services::KorvaProfile login(const std::string&, const std::string&) override { throw unavailable(); }
    std::optional<services::KorvaProfile> restore() override { return std::nullopt; }
    void logout() override {}
    core::Json build_access() override { throw unavailable(); }
    std::string game_ticket() override { throw unavailable(); }

private:
    static services::AccountError unavailable() {
        return services::AccountError("Сервис аккаунтов недоступен в этом режиме запуска.");
    }
};

}  // namespace

std::shared_ptr<AccountService> offline_account_service() {
    return std::make_shared<OfflineAccount>();
}

LauncherServices offline_services() {
    LauncherServices services;
    services.config_file = app::config_file();
    services.app_data_dir = app::app_data_dir();
    // The project catalogue is read once, here, from projects.json in the app data directory.
    services.projects = app::ProjectCatalog(app::app_data_dir() / "projects.json").load();
    services.account = offline_account_service();
    services.updater = modpack_updater_factory();
    services.importer = default_pack_importer_factory();
    services.starter = minecraft_starter_factory();
    // The instance store gets the same configuration file and data directory that are stored in
    // the services.
    services.instances = configured_instance_store(services.config_file, services.app_data_dir);
    return services;
}

std::shared_ptr<AccountService> account_service(std::shared_ptr<services::KorvaAccountClient> client) {
    return std::make_shared<ClientAccount>(std::move(client));
}

UpdaterFactory modpack_updater_factory(core::TransportOptions transport) {
    return [transport](const std::filesystem::path& game_dir, LogFunction log, ProgressFunction progress,
                       ProgressEventFunction progress_event, const std::string& world_id) {
        delivery::UpdaterOptions options;
        options.transport = transport;
        // A missing log is replaced by one that discards lines, so the updater always has a
        // callable log.
        if (!log) log = [](const std::string&) {};
        return std::make_unique<ModpackPackUpdater>(game_dir, std::move(log), std::move(progress),
                                                    std::move(progress_event), world_id, options);
    };
}

StarterFactory minecraft_starter_factory(core::TransportOptions transport) {
    return [transport](const std::filesystem::path& game_dir, LogFunction log, ProgressFunction progress) {
        return std::make_unique<MinecraftStarter>(game_dir, std::move(log), std::move(progress), transport);
    };
}

Pinger server_pinger() {
    // Passes each ping answer to player_count; a failure of ping reaches the caller.
    return [](const std::string& address) { return launch::player_count(launch::ping(address)); };
}

LauncherServices default_services() {
    LauncherServices services = offline_services();
    // Only the account and the pinger differ from offline_services, and each call creates a new
    // account client.
    services.account = account_service(std::make_shared<services::KorvaAccountClient>());
    services.pinger = server_pinger();
    return services;
}

}  // namespace korva::play
