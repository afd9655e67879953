// The world launch, repair and own-instance workers over scripted services: the offline rule,
// the release checks, the server list entry, the ticket and the built-in pack steps.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "core/errors.h"
#include "delivery/curseforge_importer.h"
#include "instances/instance_store.h"
#include "play/flow_fakes.h"
#include "play/operation_log.h"
#include "play/play_checks.h"
#include "play/repair.h"
#include "play/user_instance_launch.h"
#include "play/world_launch.h"
#include "support/temp_dir.h"

namespace korva::play {
namespace {

namespace fs = std::filesystem;
using korva::test::Script;

// Exact-match membership test, used to ask whether a fake recorded a given call name.
bool has(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// Each test starts from a world that asks for game version 1.20.1 with fabric 0.15.0 and Java 17,
// plus a signed-in profile and 6144 MB. The services are fakes over script, so what the worker
// asked for is read back from the script afterwards.
class LaunchWorker : public ::testing::Test {
protected:
    LaunchWorker() {
        // This is the reference overload. script is a member, so it outlives every worker these
        // tests run, which that overload requires of its caller.
        services = korva::test::fake_services(script);
        job.world.id = "stonemer";
        job.world.name = "STONEMER";
        job.world.address = "stonemer.test:25570";
        job.world.manifest_url = "https://packs.test/manifest";
        job.world.minecraft_version = "1.20.1";
        job.world.loader = "fabric";
        job.world.loader_version = "0.15.0";
        job.world.java_major = 17;
        // A present profile means signed in; the signed-out case resets it.
        job.profile = services::KorvaProfile{};
        job.profile->minecraft_nick = "Steve_01";
        // game_dir lies inside the per-test temporary directory, so everything the worker writes
        // disappears with the fixture.
        job.game_dir = dir / "instances" / "stonemer";
        job.memory_mb = 6144;
        job.java_path = "/opt/java/bin/java";
        events.status = [this](const std::string& line) { statuses.push_back(line); };
        events.progress = [](std::int64_t, std::int64_t) {};
        events.started = [this](const launch::GameProcess&) { ++started; };
        events.exited = [this](int code) { exit_code = code; };
    }

    // The failure message of a run, or empty when it ran through.
    std::string run() {
        try {
            // Tests read started and exit_code right after this returns. The worker must therefore
            // wait for the fake game to exit before returning.
            run_world_launch(job, services, events);
            return {};
        } catch (const std::exception& error) {
            return error.what();
        }
    }

    std::string launch_log() { return korva::test::read_text(job.game_dir / OPERATION_LOG); }

    korva::test::TempDir dir;
    // Members are destroyed in reverse order, so services and job, whose fakes point at script
    // without owning it, go before it.
    Script script;
    LauncherServices services;
    WorldLaunchJob job;
    LaunchEvents events;
    std::vector<std::string> statuses;
    int started = 0;
    std::optional<int> exit_code;
};

// A network error from the updater is not a refusal. Since can_launch_offline is true by default,
// the worker launches the installed build and shows OFFLINE_STATUS. The raw error stays out of the
// statuses but is written to the operation log with its type name.
TEST_F(LaunchWorker, UnreachableUpdateServiceLaunchesTheLastVerifiedBuild) {
    script.update = []() -> std::optional<delivery::PackRelease> { throw UrlError("Connection refused"); };
    script.game = "exit 0";

    EXPECT_EQ(run(), "");

    EXPECT_TRUE(has(statuses, OFFLINE_STATUS));
    for (const std::string& line : statuses) EXPECT_EQ(line.find("Manifest unavailable"), std::string::npos);
    const std::string log = launch_log();
    EXPECT_NE(log.find("STONEMER profile: Minecraft 1.20.1, fabric 0.15.0\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Manifest unavailable: UrlError: Connection refused\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Minecraft завершён с кодом 0\n"), std::string::npos) << log;
    EXPECT_EQ(started, 1);
    EXPECT_EQ(exit_code, 0);
    ASSERT_TRUE(script.request);
    EXPECT_EQ(script.request->version, "1.20.1");
    // With auto_join left at its default, the request carries the world's address to join.
    EXPECT_EQ(script.request->server, "stonemer.test:25570");
}

// Each case gets its own Script and services, so settings never leak between cases. The
// updater_ran column shows where each check sits: sign-in, access and memory refusals stop the run
// before the update; release and ticket checks come after it. No case reaches the starter.
TEST_F(LaunchWorker, RefusalsComeBeforeTheGameStarts) {
    // Builds an update function returning a release that matches the profile (2.0, 1.20.1, fabric)
    // except for what edit changes. Each case therefore differs from a passing release in one
    // field only.
    auto release = [](std::function<void(delivery::PackRelease&)> edit) {
        return [edit]() -> std::optional<delivery::PackRelease> {
            delivery::PackRelease r;
            r.version = "2.0";
            r.minecraft = "1.20.1";
            r.loader = "fabric";
            edit(r);
            return r;
        };
    };
    struct Case {
        const char* name;
        std::function<void(Script&, WorldLaunchJob&)> setup;
        std::string message;
        bool updater_ran;
    };
    const Case cases[] = {
        {"damaged build offline",
         [](Script& s, WorldLaunchJob&) {
             s.update = []() -> std::optional<delivery::PackRelease> { throw TimeoutError("timed out"); };
             // Offline launch is refused here because the installed build is reported damaged. The
             // refusal text replaces the timeout message.
             s.offline_ok = false;
         },
         OFFLINE_DAMAGED_TEXT, true},
        {"manifest that fails validation",
         [](Script& s, WorldLaunchJob&) {
             s.update = []() -> std::optional<delivery::PackRelease> { throw ValueError("Manifest has no files"); };
         },
         "Manifest has no files", true},
        {"game version mismatch",
         [&](Script& s, WorldLaunchJob&) { s.update = release([](auto& r) { r.minecraft = "1.20.4"; }); },
         "Manifest требует Minecraft 1.20.4, профиль — 1.20.1", true},
        {"loader mismatch",
         [&](Script& s, WorldLaunchJob&) { s.update = release([](auto& r) { r.loader = "forge"; }); },
         "Manifest требует forge, профиль — fabric", true},
        {"maintenance", [&](Script& s, WorldLaunchJob&) { s.update = release([](auto& r) { r.maintenance = true; }); },
         "Сервер на технических работах", true},
        {"ticket refused", [](Script& s, WorldLaunchJob&) { s.ticket_error = "Сервер не выдал игровой пропуск."; },
         "Сервер не выдал игровой пропуск.", true},
        {"live access closed",
         [](Script& s, WorldLaunchJob&) {
             // Live access is keyed by world id. CLOSED with allowed false shows the server's own
             // message, while MAINTENANCE without allowed falls back to a fixed text.
             s.access = core::Json::parse(R"({"stonemer": {"mode": "CLOSED", "allowed": false,
                                                      "message": "Закрыто до пятницы"}})");
         },
         "Закрыто до пятницы", false},
        {"live access in maintenance without allowed",
         [](Script& s, WorldLaunchJob&) { s.access = core::Json::parse(R"({"stonemer": {"mode": "MAINTENANCE"}})"); },
         "Сборка временно недоступна.", false},
        {"access request failed", [](Script& s, WorldLaunchJob&) { s.access_error = "Сервис аккаунтов недоступен."; },
         "Сервис аккаунтов недоступен.", false},
        {"signed out", [](Script&, WorldLaunchJob& j) { j.profile.reset(); },
         "Вход без зарегистрированного аккаунта KORVA запрещён.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Script s;
        services = korva::test::fake_services(s);
        // job is copied before setup can edit it, since the signed-out case resets the profile,
        // and is put back at the end of each round.
        WorldLaunchJob saved = job;
        c.setup(s, job);
        started = 0;
        EXPECT_EQ(run(), c.message);
        EXPECT_EQ(started, 0);
        EXPECT_EQ(s.launches.load(), 0);
        EXPECT_EQ(has(s.recorded(), "update"), c.updater_ran);
        job = saved;
    }
    // Back to the fixture's script for the memory check below.
    services = korva::test::fake_services(script);

    // The main world's memory minimum is checked again by the worker.
    for (const app::Project& project : app::DEFAULT_PROJECTS)
        for (const app::ServerProfile& server : project.servers)
            if (app::required_world_memory_mb(server) > 0) job.world = server;
    // The loop leaves job.world as the last default world with a nonzero memory minimum. Asking
    // for 2048 MB must then end the run with MEMORY_MINIMUM_TEXT.
    job.memory_mb = 2048;
    EXPECT_EQ(run(), MEMORY_MINIMUM_TEXT);
}

// Values from the release override the world's: loader version 0.16.9 and the release's server
// address reach the request and servers.dat. The release sets no loader, and the request keeps the
// world's fabric.
TEST_F(LaunchWorker, ReleaseValuesServerListAndTicketReachTheGame) {
    script.update = [] {
        delivery::PackRelease r;
        r.version = "2.0";
        r.minecraft = "1.20.1";
        r.loader_version = "0.16.9";
        r.minecraft_server = "play.stonemer.test:25599";
        return std::optional<delivery::PackRelease>(r);
    };
    script.game = "exit 3";
    // Not joining empties LaunchRequest::server but still puts the release address into
    // servers.dat under the world name.
    job.auto_join = false;

    EXPECT_EQ(run(), "");

    ASSERT_TRUE(script.request);
    const launch::LaunchRequest& r = *script.request;
    EXPECT_EQ(r.version, "1.20.1");
    EXPECT_EQ(r.loader, "fabric");
    EXPECT_EQ(r.loader_version, "0.16.9");
    EXPECT_EQ(r.username, "Steve_01");
    EXPECT_EQ(r.memory_mb, 6144);
    // The job sets no minimum, so the worker supplies 1024 itself.
    EXPECT_EQ(r.min_memory_mb, 1024);
    EXPECT_EQ(r.server, "");  // no joining, but the list still holds the world
    EXPECT_EQ(r.java_path, "/opt/java/bin/java");
    EXPECT_EQ(r.java_required_major, 17);
    EXPECT_EQ(r.game_ticket, "ticket-0123");
    EXPECT_TRUE(r.jvm_args.empty());
    EXPECT_EQ(r.resolution_width, 0);
    const std::string servers = korva::test::read_text(job.game_dir / "servers.dat");
    EXPECT_NE(servers.find("play.stonemer.test:25599"), std::string::npos);
    EXPECT_NE(servers.find("STONEMER • KORVA"), std::string::npos);
    EXPECT_TRUE(fs::exists(job.game_dir / ".korva-launcher" / "visual-options-user-owned-v1"));
    EXPECT_EQ(exit_code, 3);
    EXPECT_NE(launch_log().find("Minecraft завершён с кодом 3\n"), std::string::npos);
    // The ticket is asked for after the pack and the server list, just before the game.
    const std::vector<std::string> calls = script.recorded();
    // No can_launch_offline call appears, because that is only asked for after a failed update.
    EXPECT_EQ(calls, (std::vector<std::string>{"build_access", "update", "ticket", "launch"}));
}

// A world with local_pack_path gets an importer named after the world id with a -pack suffix.
// Without a manifest, the worker verifies the pack, installs only when verification fails, then
// quarantines extra mods. With a manifest, it checks is_installed and installs; the updater then
// runs, and no quarantine happens.
TEST_F(LaunchWorker, BuiltInPackIsVerifiedInstalledAndCleanedUp) {
    const fs::path archive = dir / "pack.zip";
    korva::test::write_text(archive, "PK");
    job.world.local_pack_path = archive.string();
    struct Case {
        const char* name;
        bool with_manifest;
        bool present;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"verified pack only",
         false,
         true,
         {"build_access", "importer stonemer-pack", "repair_installed", "verify", "quarantine", "ticket", "launch"}},
        {"damaged pack only",
         false,
         false,
         {"build_access", "importer stonemer-pack", "repair_installed", "verify", "install", "quarantine", "ticket",
          "launch"}},
        {"pack under a manifest",
         true,
         false,
         {"build_access", "importer stonemer-pack", "repair_installed", "is_installed", "install", "update", "ticket",
          "launch"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Script s;
        // One flag drives both verify and is_installed, so present false makes each path install
        // the archive.
        s.verified = s.installed_archive = c.present;
        services = korva::test::fake_services(s);
        job.world.manifest_url = c.with_manifest ? "https://packs.test/manifest" : "";
        EXPECT_EQ(run(), "");
        EXPECT_EQ(s.recorded(), c.calls);
    }
    services = korva::test::fake_services(script);

    job.world.local_pack_path = "no-such-pack.zip";
    // A path to no file fails before launch with this message followed by the path.
    EXPECT_NE(run().find("Архив сборки не найден: "), std::string::npos);

    // The real importer with a packaged archive, named as the catalog names it.
    job.world.local_pack_path = "mossglen-fabric-pack.zip";
    job.world.manifest_url = "";
    // The catalog's bare archive name has to resolve to a packaged archive. A fresh real importer
    // over the same directory must then verify what was installed.
    services.importer = default_pack_importer_factory();
    EXPECT_EQ(run(), "");
    EXPECT_TRUE(delivery::CurseForgeImporter(job.game_dir, "stonemer-pack").verify());
}

// Both the launch and the repair first move an older installation, found at
// root/instances/korvamc/<world id>, into the world's instance directory. Saves are kept and the
// old directory is removed.
TEST_F(LaunchWorker, AnOlderInstallationIsInPlaceBeforeALaunchOrRepairTouchesTheWorld) {
    job.world.instance_id = "stonemer-main";
    job.storage_root = dir / "root";
    job.game_dir = job.storage_root / "instances" / "stonemer-main";
    const fs::path older = job.storage_root / "instances" / "korvamc" / "stonemer";
    const std::function<std::string()> runs[] = {
        [&] { return run(); },
        [&] {
            const std::string summary = run_repair(job.world, job.game_dir, job.storage_root, services, {}, {}, {}, {});
            // run_repair returns a summary instead of throwing. A summary starting with the
            // success prefix becomes an empty string, so both runs compare alike.
            return summary.rfind("Проверка завершена", 0) == 0 ? std::string() : summary;
        },
    };
    for (const auto& run_once : runs) {
        // The new directory is removed each round, so the second run again starts with only the
        // older installation present.
        fs::remove_all(job.game_dir);
        korva::test::write_text(older / "saves" / "home" / "level.dat", "old save");
        EXPECT_EQ(run_once(), "");
        EXPECT_EQ(korva::test::read_text(job.game_dir / "saves" / "home" / "level.dat"), "old save");
        EXPECT_FALSE(fs::exists(older));
    }
}

// The fake repair reports 12 checked, 2 fixed and 3670016 bytes downloaded. With no byte formatter
// the raw count is printed with Б. The formatter given second divides by 1048576 in integer
// arithmetic, turning 3670016 into 3.
TEST_F(LaunchWorker, RepairSummaryAndFailure) {
    auto status = [this](const std::string& line) { statuses.push_back(line); };
    EXPECT_EQ(run_repair(job.world, job.game_dir, {}, services, status, {}, {}, {}),
              "Проверка завершена · проверено: 12 · исправлено: 2 · загружено: 3670016 Б");
    EXPECT_EQ(run_repair(job.world, job.game_dir, {}, services, status, {}, {},
                         [](std::int64_t bytes) { return std::to_string(bytes / 1048576) + " МБ"; }),
              "Проверка завершена · проверено: 12 · исправлено: 2 · загружено: 3 МБ");
    script.update = []() -> std::optional<delivery::PackRelease> { throw UrlError("Connection refused"); };
    // A failing update makes run_repair return the error text after its prefix instead of
    // throwing. The operation log is still written in that case.
    EXPECT_EQ(run_repair(job.world, job.game_dir, {}, services, status, {}, {}, {}),
              "Ошибка восстановления: Connection refused");
    EXPECT_TRUE(fs::exists(job.game_dir / OPERATION_LOG));
}

// In-memory store. load throws NotFoundError for an unknown id. record_launch merges fields into
// an id's record key by key, so a later call keeps earlier keys.
class MemoryInstances : public UserInstanceStore {
public:
    UserInstance load(const std::string& id) override {
        if (!instances.count(id)) throw NotFoundError("Сборка не найдена: " + id);
        return instances.at(id);
    }
    void record_launch(const std::string& id, const core::Json& fields) override {
        for (auto it = fields.begin(); it != fields.end(); ++it) records[id][it.key()] = it.value();
    }
    std::map<std::string, UserInstance> instances;
    std::map<std::string, core::Json> records;
};

// Without services.instances the own-instance launch stops with NO_INSTANCE_STORE_TEXT. With a
// store, a launch in test mode writes last_test_ fields rather than last_launch. It also passes
// the instance's JVM arguments and resolution, plus the job's Java path.
TEST_F(LaunchWorker, OwnInstanceLaunchKeepsItsRecords) {
    UserInstanceJob own{"mine", "test", job.profile, "/opt/java/bin/java"};
    auto run_own = [&] {
        try {
            run_user_instance_launch(own, services, events);
            return std::string();
        } catch (const std::exception& error) {
            return std::string(error.what());
        }
    };
    // Nothing is launched here, because the store check comes first.
    EXPECT_EQ(run_own(), NO_INSTANCE_STORE_TEXT);

    auto store = std::make_shared<MemoryInstances>();
    UserInstance instance;
    instance.id = "mine";
    instance.directory = dir / "user-instances" / "mine";
    instance.minecraft_version = "1.20.1";
    instance.loader = "vanilla";
    instance.memory_mb = 3072;
    instance.jvm_args = {"-Dx=1"};
    instance.resolution_width = 1280;
    instance.resolution_height = 720;
    store->instances["mine"] = instance;
    services.instances = store;
    script.game = "exit 5";

    EXPECT_EQ(run_own(), "");
    const core::Json& record = store->records["mine"];
    EXPECT_TRUE(record.contains("last_test_launch"));
    EXPECT_EQ(record["last_test_exit_code"], 5);
    EXPECT_TRUE(record["last_test_duration"].is_number());
    EXPECT_FALSE(record.contains("last_launch"));
    EXPECT_EQ(exit_code, 5);
    ASSERT_TRUE(script.request);
    EXPECT_EQ(script.request->java_path, "/opt/java/bin/java");
    EXPECT_EQ(script.request->jvm_args, std::vector<std::string>{"-Dx=1"});
    EXPECT_EQ(script.request->resolution_width, 1280);
    // This own-instance launch asks for no server to join.
    EXPECT_EQ(script.request->server, "");

    own.profile.reset();
    // The store is present now, so this message comes from the sign-in check alone.
    EXPECT_EQ(run_own(), "Войдите в зарегистрированный аккаунт KORVA перед запуском.");
}

TEST_F(LaunchWorker, OwnInstanceOfTheStoreStartsAndKeepsWhatChangedWhileItInstalled) {
    // The configured storage root holds the store; the page changes the memory while the game
    // installs, and the launch records are written without undoing that.
    const fs::path config = dir / "data" / "launcher.json";
    fs::create_directories(config.parent_path());
    // The store built from this configuration must sit under install_root/user-instances, because
    // that is where the real InstanceService below reads and writes.
    std::ofstream(config) << core::to_file_text(core::Json{{"install_root", (dir / "games").string()}});
    services.instances = configured_instance_store(config, dir / "data");
    const instances::InstanceService store(dir / "games" / "user-instances");
    const instances::UserInstance made = store.create("Своя", "1.20.1", "fabric", "0.15.0");
    // Runs inside the fake starter's launch, after the worker has read the record and before it
    // writes the results.
    script.on_launch = [&] { store.update(made.id, [](instances::UserInstance& r) { r.memory_mb = 6000; }); };
    script.game = "exit 3";

    UserInstanceJob own{made.id, "normal", job.profile, ""};
    run_user_instance_launch(own, services, events);
    ASSERT_TRUE(script.request);
    EXPECT_EQ(script.request->loader_version, "0.15.0");
    EXPECT_EQ(script.request->memory_mb, 4096);  // what the record said when the launch began
    const instances::UserInstance after = store.load(made.id);
    // The results written after exit are merged into the stored record rather than written back
    // over the copy read at start, so 6000 survives.
    EXPECT_EQ(after.memory_mb, 6000);
    EXPECT_FALSE(after.last_launch.empty());
    EXPECT_EQ(after.last_exit_code, 3);
    EXPECT_TRUE(after.last_game_duration.has_value());
    EXPECT_EQ(exit_code, 3);
}

// An empty loader_version is passed through as empty for fabric and forge. For neoforge it is
// replaced by launch::NEOFORGE_VERSION, both for world launches and for own instances.
TEST_F(LaunchWorker, AnAbsentLoaderVersionLeavesTheChoiceToEachLoader) {
    // Only NeoForge has a pinned default; Fabric and Forge installers take their newest.
    struct Case {
        const char* loader;
        std::string version;
    };
    const Case cases[] = {{"fabric", ""}, {"forge", ""}, {"neoforge", std::string(launch::NEOFORGE_VERSION)}};
    auto store = std::make_shared<MemoryInstances>();
    services.instances = store;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loader);
        job.world.loader = c.loader;
        job.world.loader_version = "";
        EXPECT_EQ(run(), "");
        ASSERT_TRUE(script.request);
        EXPECT_EQ(script.request->loader_version, c.version);

        UserInstance instance;
        instance.id = "mine";
        instance.directory = dir / "user-instances" / "mine";
        instance.loader = c.loader;
        store->instances["mine"] = instance;
        // Each round overwrites the same store entry with only a loader set, so the version comes
        // from the default rule alone.
        run_user_instance_launch({"mine", "normal", job.profile, ""}, services, events);
        EXPECT_EQ(script.request->loader_version, c.version);
    }
}

}  // namespace
}  // namespace korva::play
