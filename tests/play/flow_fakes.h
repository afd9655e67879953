#pragma once
// Scripted stand-ins for the services the launcher window and its workers use: an account
// service, a modpack updater, a pack importer and a game starter that runs a real short-lived
// process, all driven by one Script that also records what was asked of them. The fakes share
// the script's ownership, so a background worker still running when a test ends never reaches
// a script that is gone.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/errors.h"
#include "core/process.h"
#include "play/services.h"

namespace korva::test {

struct Script {
    std::mutex mutex;
    // account
    korva::core::Json access = korva::core::Json::object();
    std::optional<std::string> access_error;
    std::string ticket = "ticket-0123";
    std::optional<std::string> ticket_error;
    std::optional<services::KorvaProfile> login_profile;
    std::atomic<int> logins{0};
    bool session_remembered = true;
    // updater
    std::function<std::optional<delivery::PackRelease>()> update = [] { return std::nullopt; };
    bool offline_ok = true;
    std::string installed = "";
    korva::core::Json optional_catalog = korva::core::Json::array();
    // the stored delivery state, which the fake's moves change, and what an audit finds
    delivery::InstallSnapshot snapshot;
    delivery::AuditReport audit;
    std::atomic<int> audits{0};
    std::function<void()> on_updater_made;  // runs where the updater is made; may throw
    // Made on the thread that makes the script: the window thread of a window test.
    std::thread::id window_thread = std::this_thread::get_id();
    std::atomic<bool> updater_made_on_window_thread{false};
    // importer
    bool verified = true;
    bool installed_archive = true;
    // game: the shell command the fake game runs
    std::string game = "exit 0";
    std::function<void()> on_launch;  // runs while the starter installs the game
    std::atomic<int> launches{0};
    std::optional<launch::LaunchRequest> request;
    std::vector<std::string> calls;

    void call(const std::string& name) {
        std::lock_guard lock(mutex);
        calls.push_back(name);
    }
    std::vector<std::string> recorded() {
        std::lock_guard lock(mutex);
        return calls;
    }
};

// A fake's hold on its script: a worker that outlives the test keeps the script alive.
class ScriptedFake {
protected:
    explicit ScriptedFake(std::shared_ptr<Script> s) : owner_(std::move(s)), s_(*owner_) {}

    std::shared_ptr<Script> owner_;
    Script& s_;
};

class FakeAccount : public play::AccountService, ScriptedFake {
public:
    explicit FakeAccount(std::shared_ptr<Script> s) : ScriptedFake(std::move(s)) {}
    services::KorvaProfile login(const std::string&, const std::string&) override {
        ++s_.logins;
        if (!s_.login_profile) throw services::AccountError("Неверный логин или пароль.");
        return *s_.login_profile;
    }
    std::optional<services::KorvaProfile> restore() override { return std::nullopt; }
    void logout() override { s_.call("logout"); }
    korva::core::Json build_access() override {
        s_.call("build_access");
        if (s_.access_error) throw services::AccountError(*s_.access_error);
        return s_.access;
    }
    std::string game_ticket() override {
        s_.call("ticket");
        if (s_.ticket_error) throw services::AccountError(*s_.ticket_error);
        return s_.ticket;
    }
    bool session_remembered() override { return s_.session_remembered; }
};

class FakeUpdater : public play::PackUpdater, ScriptedFake {
public:
    explicit FakeUpdater(std::shared_ptr<Script> s) : ScriptedFake(std::move(s)) {}
    std::optional<delivery::PackRelease> update_if_needed(const std::string&) override {
        s_.call("update");
        return s_.update();
    }
    bool can_launch_offline() override {
        s_.call("can_launch_offline");
        return s_.offline_ok;
    }
    delivery::RepairResult repair(const std::string&) override {
        s_.call("repair");
        std::optional<delivery::PackRelease> ignored = s_.update();  // lets a script fail the repair
        return {12, 2, 3670016};
    }
    std::string installed_version() override { return s_.installed; }
    korva::core::Json optional_catalog() override { return s_.optional_catalog; }
    std::map<std::string, bool> optional_selections() override { return {}; }
    void set_optional_enabled(const std::string& id, bool enabled) override {
        s_.call("optional " + id + (enabled ? " on" : " off"));
        if (id == "broken") throw ValueError("Неизвестный опциональный мод: broken");
    }
    delivery::InstallSnapshot delivery_snapshot() override {
        std::lock_guard lock(s_.mutex);
        return s_.snapshot;
    }
    delivery::AuditReport audit_managed_files() override {
        ++s_.audits;
        std::lock_guard lock(s_.mutex);
        return s_.audit;
    }
    void set_delivery(delivery::InstallState state) override {
        s_.call(std::string("set_delivery ") + std::string(delivery::state_name(state)));
        std::lock_guard lock(s_.mutex);
        s_.snapshot.state = state;
    }
    void mark_running(bool running) override {
        s_.call(running ? "mark_running" : "mark_stopped");
        std::lock_guard lock(s_.mutex);
        s_.snapshot.state = running ? delivery::InstallState::RUNNING : delivery::InstallState::READY;
    }
};

class FakeImporter : public play::PackImporter, ScriptedFake {
public:
    explicit FakeImporter(std::shared_ptr<Script> s) : ScriptedFake(std::move(s)) {}
    void repair_installed() override { s_.call("repair_installed"); }
    bool is_installed(const std::filesystem::path&) override {
        s_.call("is_installed");
        return s_.installed_archive;
    }
    bool verify() override {
        s_.call("verify");
        return s_.verified;
    }
    void install(const std::filesystem::path&) override { s_.call("install"); }
    void quarantine_extra_mods() override { s_.call("quarantine"); }
};

// Starts `sh -c <script.game>` in the game directory, its output in the game log.
class FakeStarter : public play::GameStarter, ScriptedFake {
public:
    FakeStarter(std::shared_ptr<Script> s, std::filesystem::path game_dir)
        : ScriptedFake(std::move(s)), game_dir_(std::move(game_dir)) {}
    launch::GameProcess launch(const launch::LaunchRequest& request) override {
        s_.call("launch");
        if (s_.on_launch) s_.on_launch();
        {
            std::lock_guard lock(s_.mutex);
            s_.request = request;
        }
        ++s_.launches;
        std::filesystem::create_directories(game_dir_ / ".korva-launcher/logs");
        core::ProcessOptions options;
        options.working_directory = game_dir_;
        options.output = core::Output::file;
        options.output_file = game_dir_ / launch::GAME_LOG;
        return launch::GameProcess(core::Process::start({"/bin/sh", "-c", s_.game}, options), options.output_file);
    }

private:
    std::filesystem::path game_dir_;
};

// Services over the fakes; the catalog and paths are the caller's.
inline play::LauncherServices fake_services(std::shared_ptr<Script> s) {
    play::LauncherServices services;
    services.account = std::make_shared<FakeAccount>(s);
    services.updater = [s](const std::filesystem::path&, play::LogFunction, play::ProgressFunction,
                           play::ProgressEventFunction, const std::string&) {
        if (std::this_thread::get_id() == s->window_thread) s->updater_made_on_window_thread = true;
        if (s->on_updater_made) s->on_updater_made();
        return std::make_unique<FakeUpdater>(s);
    };
    services.importer = [s](const std::filesystem::path&, const std::string& pack_id, play::LogFunction,
                            play::ProgressFunction) {
        s->call("importer " + pack_id);
        return std::make_unique<FakeImporter>(s);
    };
    services.starter = [s](const std::filesystem::path& game_dir, play::LogFunction, play::ProgressFunction) {
        return std::make_unique<FakeStarter>(s, game_dir);
    };
    return services;
}

// Over a script the caller keeps alive until every worker has ended (workers run to their end
// before the caller goes on).
inline play::LauncherServices fake_services(Script& s) {
    return fake_services(std::shared_ptr<Script>(std::shared_ptr<Script>(), &s));
}

}  // namespace korva::test
