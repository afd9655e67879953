// The platform window over scripted services on the offscreen platform: first start and
// navigation, the play area of each world through a launch (the downloads page, a game that
// runs while other worlds are shown, stopping), delivery states read and audited off the
// window thread, pinning, the world menu, settings, the storage report and closing.

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>

#include "app/config.h"
#include "ui/pages/instance_page.h"
#include "ui/pages/studio_page.h"
#include "ui/pages/studio_tabs.h"
#include "ui/platform/downloads_page.h"
#include "ui/platform/platform_launcher.h"
#include "ui/platform/rail_button.h"
#include "ui/platform/settings_page.h"
#include "ui/platform/title_bar.h"
#include "ui/platform/welcome_page.h"
#include "ui/platform/world_page.h"
#include "ui/platform/world_rail.h"
#include "ui/scripted_window.h"

namespace korva::ui::platform {
namespace {

namespace fs = std::filesystem;
using delivery::InstallState;
using korva::test::spin_until;

// Waits for page workers, generous for a machine busy compiling beside the tests.
constexpr int WORKER_TIMEOUT_MS = 15000;

using korva::test::scripted_world;

class Platform : public korva::test::ScriptedWindowTest {
protected:
    PlatformLauncher& open(core::Json config = core::Json::object()) {
        // The old window is destroyed first, so two windows never work on the same configuration
        // file at once.
        window.reset();
        // The configuration is written only when one is given, so open() with no argument starts
        // again from what the last window stored; the tests use this as the next start.
        if (!config.empty()) app::atomic_write(config_file(), config);
        play::LauncherServices services = korva::test::fake_services(shared_script);
        services.config_file = config_file();
        services.app_data_dir = dir / "data";
        // One project, "net", holds two worlds, main and gamma, each with its own pack address.
        services.projects = {app::Project{
            "net",
            "Net",
            {scripted_world("main", "https://packs.test/main"), scripted_world("gamma", "https://packs.test/gamma")}}};
        // Only main's address answers, with 3 of 20 players; any other address throws as a refused
        // connection would.
        services.pinger = [](const std::string& address) -> launch::PlayerCount {
            if (address == "main.test:25565") return {3, 20};
            throw UrlError("Connection refused");
        };
        window = std::make_unique<PlatformLauncher>(std::move(services), prompter);
        window->initialize();
        return *window;
    }

    fs::path config_file() const { return dir / "data" / "launcher.json"; }
    core::Json stored() const { return app::load_config(config_file()); }

    void sign_in() {
        services::KorvaProfile profile;
        profile.minecraft_nick = "Steve_01";
        // The test emits what the bridge would emit for a signed-in account, then waits for the
        // window's queued handling to store the profile.
        emit window->bridge().account_ready(profile);
        ASSERT_TRUE(spin_until([&] { return window->account_profile().has_value(); }));
    }

    // Returns a pointer into the window's own projects, or nullptr when no world has that id.
    const app::ServerProfile* world_of(const std::string& id) {
        for (const app::ServerProfile& server : window->projects().front().servers)
            if (server.id == id) return &server;
        return nullptr;
    }

    QString context() { return window->title_bar()->context()->text(); }
    QPushButton* play() { return window->world_page()->play(); }
    QString play_text() { return play()->text(); }
    QString client_status() { return window->world_page()->client_status()->text(); }

    QStringList menu_texts(QMenu* menu) {
        QStringList texts;
        for (QAction* action : menu->actions())
            if (!action->isSeparator()) texts << action->text();
        return texts;
    }
    void trigger(QMenu* menu, const QString& text) {
        // Stops at the first action with that text; ADD_FAILURE is reached only when no action has
        // it.
        for (QAction* action : menu->actions())
            if (action->text() == text) return action->trigger();
        ADD_FAILURE() << "no entry " << text.toStdString();
    }

    std::unique_ptr<PlatformLauncher> window;
};

TEST_F(Platform, FirstStartWelcomesThenTheNextStartOpensHome) {
    open();
    EXPECT_EQ(window->current_page(), "welcome");
    EXPECT_EQ(context(), "KORVA / ДОБРО ПОЖАЛОВАТЬ");
    // The initial selection recorded the first world as recent and selected.
    EXPECT_EQ(stored()["selectedWorld"], "main");

    window->welcome_page()->worlds_button()->click();
    EXPECT_EQ(window->current_page(), "worlds");
    EXPECT_EQ(context(), "KORVA / МИРЫ");
    // welcomeCompleted is stored only once the welcome page is left.
    EXPECT_EQ(stored()["welcomeCompleted"], true);

    // The second start reads welcomeCompleted from the file, so it skips the welcome page and
    // opens home.
    open();
    EXPECT_EQ(window->current_page(), "home");
    EXPECT_EQ(context(), "KORVA / DISCOVER");
}

TEST_F(Platform, NavigationCaptionsAndTheStudioOnlyInCreatorMode) {
    // selectedWorld from the configuration decides the current world at start.
    open(core::Json{{"welcomeCompleted", true}, {"selectedWorld", "gamma"}});
    EXPECT_EQ(window->current_server()->id, "gamma");
    const std::pair<const char*, const char*> routes[] = {
        {"news", "KORVA / НОВОСТИ"}, {"downloads", "KORVA / ЗАГРУЗКИ"}, {"library", "KORVA / МОЯ БИБЛИОТЕКА"}};
    for (const auto& [key, caption] : routes) {
        window->navigate(key, caption);
        EXPECT_EQ(window->current_page(), key);
        EXPECT_EQ(context(), caption);
        // Each route marks its own section on the rail.
        EXPECT_EQ(window->rail()->section_buttons().at(key)->property("dataActive").toBool(), true) << key;
    }
    window->settings();
    EXPECT_EQ(context(), "KORVA / НАСТРОЙКИ");
    window->show_server(world_of("main"));
    EXPECT_EQ(window->current_page(), "world");
    EXPECT_EQ(window->world_page()->title()->text().toStdString(), window->world_view("main")->title);

    // Without creator mode the studio section is hidden, and show_studio leaves the page as it
    // was.
    EXPECT_FALSE(window->rail()->section_buttons().at("studio")->isVisibleTo(window.get()));
    window->show_studio();
    EXPECT_EQ(window->current_page(), "world");
    // platform_settings_changed both applies the setting and stores it.
    window->platform_settings_changed(core::Json{{"creatorMode", true}});
    EXPECT_TRUE(window->rail()->section_buttons().at("studio")->isVisibleTo(window.get()));
    window->show_studio();
    EXPECT_EQ(window->current_page(), "studio");
    EXPECT_EQ(context(), "KORVA / STUDIO");
    EXPECT_EQ(stored()["creatorMode"], true);
}

TEST_F(Platform, HostsTheLibraryAndTheStudioAndTheirLaunches) {
    open(core::Json{{"welcomeCompleted", true}, {"creatorMode", true}});
    ASSERT_NE(window->instances_page(), nullptr);
    window->show_instances();
    EXPECT_EQ(window->page("library"), window->instances_page());
    window->show_studio();
    EXPECT_EQ(window->current_page(), "studio");
    window->platform_settings_changed(core::Json{{"creatorMode", false}});
    // Turning creator mode off while the studio is on show sends the window home.
    EXPECT_EQ(window->current_page(), "home");  // the studio's route is gone

    // The review right comes from the network's answer for the signed-in account, and goes
    // with the account or with creator mode.
    const auto review_shown = [&] {
        pages::StudioPage* studio = window->studio_page();
        return studio->tabs()->isTabVisible(studio->tabs()->indexOf(studio->review()));
    };
    window->platform_settings_changed(core::Json{{"creatorMode", true}});
    sign_in();
    // The review tab shows only with creator mode, a signed-in account and a positive tech-access
    // answer; dropping any one of these hides it.
    emit window->tech_access_ready(true);
    EXPECT_TRUE(review_shown());
    window->platform_settings_changed(core::Json{{"creatorMode", false}});
    EXPECT_FALSE(review_shown());
    window->platform_settings_changed(core::Json{{"creatorMode", true}});
    EXPECT_TRUE(review_shown());
    emit window->bridge().account_ready(std::nullopt);
    // Signing out is handled through the event loop, hence the wait before the tab is gone.
    EXPECT_TRUE(spin_until([&] { return !review_shown(); }));

    // The library's play reaches the window's own-instance launch (no store here: it fails).
    emit window->instances_page()->launch_requested("mine");
    ASSERT_TRUE(spin_until([&] { return !prompter.messages.empty(); }, WORKER_TIMEOUT_MS));
    EXPECT_EQ(prompter.messages.back().kind, MessageKind::critical);
}

TEST_F(Platform, ALaunchShowsOnItsOwnWorldOnlyAndOnlyItsStopControlStopsTheGame) {
    std::atomic<bool> installed{false};
    // on_launch blocks until installed is set, holding the launch in its install phase so the test
    // can move between worlds while it is still under way.
    script.on_launch = [&] {
        while (!installed) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    };
    // The game is a long sleep, so it keeps running until the stop control ends it.
    script.game = "sleep 60";
    script.installed = "1.0";
    script.snapshot.state = InstallState::READY;
    open(core::Json{{"welcomeCompleted", true}, {"pinnedWorlds", {"main", "gamma"}}});
    sign_in();
    window->show_server(world_of("main"));
    ASSERT_TRUE(spin_until([&] { return play_text() == "ИГРАТЬ" && play()->isEnabled(); }, WORKER_TIMEOUT_MS));

    // Progress with a download under way opens the downloads page once.
    window->request_play(true);
    emit window->bridge().status("Скачивание файлов сборки…");
    emit window->bridge().progress(10, 100);
    // The first progress report while a download is under way switches to the downloads page.
    ASSERT_TRUE(spin_until([&] { return window->current_page() == "downloads"; }));
    window->show_server(world_of("main"));
    emit window->bridge().progress(20, 100);
    ASSERT_TRUE(spin_until([&] { return window->world_page()->progress()->value() == 20; }));
    // Later progress for the same operation leaves the world page on show.
    EXPECT_EQ(window->current_page(), "world");  // opened once per operation
    // Another world's page is its own; back on the world under work its progress is there.
    window->show_server(world_of("gamma"));
    // gamma's page does not show main's progress bar.
    EXPECT_FALSE(window->world_page()->progress()->isVisibleTo(window.get()));
    ASSERT_TRUE(spin_until([&] { return play_text() == "ИГРАТЬ" && play()->isEnabled(); }, WORKER_TIMEOUT_MS));
    // The rail's badge is the world's under work, whichever world is on show.
    emit window->bridge().progress(30, 100);
    // The progress badge goes on main's rail button even while gamma is on show.
    ASSERT_TRUE(spin_until([&] { return !window->rail()->buttons().at("main")->progress_badge()->isHidden(); }));
    EXPECT_TRUE(window->rail()->buttons().at("gamma")->progress_badge()->isHidden());
    // Pressing play or checking files elsewhere meanwhile starts nothing and loses nothing.
    play()->click();
    trigger(window->make_world_menu(*world_of("gamma")), "Проверить файлы");
    window->show_server(world_of("main"));
    EXPECT_TRUE(window->world_page()->progress()->isVisibleTo(window.get()));
    EXPECT_EQ(window->world_page()->progress()->value(), 20);
    // Progress is still 20 because the later report of 30 arrived while gamma was on show; main's
    // play stays disabled while the install is blocked.
    EXPECT_FALSE(play()->isEnabled());
    installed = true;

    // Once the install is let go, the game starts and play turns into an enabled stop control.
    ASSERT_TRUE(spin_until([&] { return play_text() == "ИГРА ЗАПУЩЕНА · ОСТАНОВИТЬ"; }, 10000));
    EXPECT_TRUE(play()->isEnabled());
    ASSERT_TRUE(spin_until([&] { return window->install_snapshot("main")->state == InstallState::RUNNING; }));

    // Another world: not marked running; its play button and menu say a game runs and do nothing.
    window->show_server(world_of("gamma"));
    ASSERT_TRUE(spin_until([&] { return play_text() == "ИГРАТЬ"; }));
    const std::size_t before = prompter.messages.size();  // the refused check of files
    play()->click();
    trigger(window->make_world_menu(*world_of("gamma")), "Играть");
    // Both refusals, from the play button and from the menu entry, add one message each, and the
    // game was launched only once.
    ASSERT_EQ(prompter.messages.size(), before + 2);
    EXPECT_TRUE(prompter.messages[before].text.startsWith("Minecraft уже запущен"));
    EXPECT_TRUE(window->game_process()->running());
    EXPECT_EQ(script.launches.load(), 1);

    // Back on its own world the stop control is there again and stops the game.
    window->show_server(world_of("main"));
    EXPECT_EQ(play_text(), "ИГРА ЗАПУЩЕНА · ОСТАНОВИТЬ");
    // Stopping sets the status line to the stop by the user, then play comes back enabled and the
    // stored state returns to READY.
    play()->click();
    ASSERT_TRUE(spin_until([&] { return client_status() == "Minecraft остановлен пользователем"; }, 20000));
    ASSERT_TRUE(spin_until([&] { return play_text() == "ИГРАТЬ" && play()->isEnabled(); }, WORKER_TIMEOUT_MS));
    ASSERT_TRUE(spin_until([&] { return window->install_snapshot("main")->state == InstallState::READY; }));
    EXPECT_EQ(prompter.messages.size(), before + 2);
}

TEST_F(Platform, DeliveryStatesAreReadAndAuditedOffTheWindowThreadOnce) {
    script.installed = "1.0";
    script.snapshot.state = InstallState::READY;
    // The audit reports a missing file, so a READY install is shown as needing repair
    // (ВОССТАНОВИТЬ).
    script.audit.missing = {"mods/alpha.jar"};
    open(core::Json{{"welcomeCompleted", true}});
    sign_in();
    window->show_server(world_of("main"));
    ASSERT_TRUE(spin_until([&] { return play_text() == "ВОССТАНОВИТЬ"; }));
    EXPECT_EQ(client_status(), "Обнаружены повреждённые или отсутствующие файлы");
    const auto marked = [&] {
        // Counts how often the scripted services were asked to mark the delivery REPAIR_REQUIRED.
        const std::vector<std::string> calls = script.recorded();
        return std::count(calls.begin(), calls.end(), "set_delivery REPAIR_REQUIRED");
    };
    ASSERT_TRUE(spin_until([&] { return marked() > 0 && !window->workers_running(); }));
    spin_until([] { return false; }, 300);  // what the workers delivered has landed
    // Status results and the build-access answer show the selection again without a new audit.
    const int audits = script.audits.load();
    const auto marks = marked();
    // Repeated status results and a build-access answer redraw the selection without a new audit
    // and without marking it again.
    for (int i = 0; i < 3; ++i) emit window->bridge().server_checked("main", true, 4, 20);
    emit window->bridge().build_access_ready(core::Json::object());
    spin_until([] { return false; }, 300);
    EXPECT_EQ(marked(), marks);
    EXPECT_EQ(script.audits.load(), audits);
    // The updater must never have been created on the window thread.
    EXPECT_FALSE(script.updater_made_on_window_thread.load());
}

TEST_F(Platform, StatesLeftByACrashDoNotHoldThePlayButton) {
    struct Case {
        InstallState stored;
        const char* label;
    };
    // A stored RUNNING with no game process behind it shows ИГРАТЬ, and DOWNLOADING shows
    // ПРОДОЛЖИТЬ; in both cases play stays enabled.
    for (const Case& c : {Case{InstallState::RUNNING, "ИГРАТЬ"}, Case{InstallState::DOWNLOADING, "ПРОДОЛЖИТЬ"}}) {
        script.installed = "1.0";
        script.snapshot.state = c.stored;
        open(core::Json{{"welcomeCompleted", true}});
        sign_in();
        window->show_server(world_of("gamma"));
        ASSERT_TRUE(spin_until([&] { return play_text() == c.label; })) << play_text().toStdString();
        EXPECT_TRUE(play()->isEnabled());
    }
}

TEST_F(Platform, PinningIsStoredAndShowsOnTheRailAtTheNextStart) {
    open(core::Json{{"welcomeCompleted", true}});
    EXPECT_TRUE(menu_texts(window->make_world_menu(*world_of("gamma"))).contains("Добавить в панель"));
    window->toggle_pin("gamma");
    EXPECT_EQ(stored()["pinnedWorlds"], core::Json::array({"gamma"}));
    // The rail is built at start, so the new pin shows up only after the next open.
    EXPECT_EQ(window->rail()->buttons().count("gamma"), 0u);  // at the next start

    open();
    ASSERT_EQ(window->rail()->buttons().count("gamma"), 1u);
    RailButton* button = window->rail()->buttons().at("gamma");
    QMenu* menu = window->make_world_menu(*world_of("gamma"));
    // The menu of a pinned world offers "Убрать из панели" where an unpinned one offers "Добавить
    // в панель".
    EXPECT_EQ(menu_texts(menu),
              (QStringList{"Открыть", "Играть", "Проверить файлы", "Моды", "Optional Mods", "Параметры запуска",
                           "Открыть папку", "Логи", "Убрать из панели", "О мире"}));
    trigger(menu, "Убрать из панели");
    // Unpinning hides the existing button at once and stores an empty list; pinning again shows
    // the same button.
    EXPECT_FALSE(button->isVisibleTo(window.get()));
    EXPECT_EQ(stored()["pinnedWorlds"], core::Json::array());
    window->toggle_pin("gamma");
    EXPECT_TRUE(button->isVisibleTo(window.get()));
}

TEST_F(Platform, NewFeedContentKeepsTheLiveStatusOnTheRail) {
    open(core::Json{{"welcomeCompleted", true}, {"pinnedWorlds", {"gamma"}}});
    emit window->bridge().server_checked("gamma", true, 4, 20);
    RailButton* gamma = window->rail()->buttons().at("gamma");
    ASSERT_TRUE(spin_until([&] { return gamma->status().contains("4/20"); }));
    services::RemoteWorlds content;
    content["gamma"] = core::Json{{"id", "gamma"}, {"name", "GAMMA PRIME"}, {"status", "offline"}};
    // The new content renames the world on the rail, but the live status from server_checked
    // outlasts the feed's "offline".
    emit window->remote_content_ready(content);
    EXPECT_EQ(window->world_view("gamma")->title, "GAMMA PRIME");
    EXPECT_EQ(gamma->title(), "GAMMA PRIME");
    EXPECT_TRUE(gamma->status().contains("4/20")) << gamma->status().toStdString();  // a live status wins
}

TEST_F(Platform, SettingsPersistAndTheStorageReportReachesOnlyItsLabel) {
    open(core::Json{{"welcomeCompleted", true}});
    window->platform_settings_changed(
        core::Json{{"videoMuted", false}, {"videoBackgrounds", false}, {"reducedMotion", true}});
    const core::Json saved = stored();
    EXPECT_EQ(saved["videoMuted"], false);
    EXPECT_EQ(saved["videoBackgrounds"], false);
    EXPECT_EQ(saved["reducedMotion"], true);

    window->show_server(world_of("main"));
    const QString line = client_status();
    // A status with the STORAGE:: prefix goes, without its prefix, to the settings page's storage
    // label and leaves the world's status line untouched.
    emit window->bridge().status("STORAGE::Кэш 1.0 КБ");
    ASSERT_TRUE(spin_until([&] { return window->settings_page()->storage()->text() == "Кэш 1.0 КБ"; }));
    EXPECT_EQ(client_status(), line);

    // The storage report lists each world by title, with "Мои сборки" among its lines, and an
    // empty size shows as "0.0 Б".
    window->refresh_storage();
    ASSERT_TRUE(spin_until([&] { return window->settings_page()->storage()->text().contains("Мои сборки"); }));
    const QString report = window->settings_page()->storage()->text();
    EXPECT_TRUE(report.contains(QString::fromStdString(window->world_view("gamma")->title))) << report.toStdString();
    EXPECT_TRUE(report.contains("0.0 Б"));
}

TEST_F(Platform, HandlersShowFailuresInsteadOfEndingTheProgram) {
    open(core::Json{{"welcomeCompleted", true}});
    // The configuration cannot be written: a folder stands where its file goes.
    fs::remove(config_file());
    // A folder at the configuration file's path makes every later write of it fail.
    fs::create_directories(config_file() / "blocked");
    // Even so, the world is switched, the page stays on the world and the failure reaches the
    // prompter as a message.
    window->show_server(world_of("gamma"));
    EXPECT_EQ(window->current_server()->id, "gamma");
    ASSERT_FALSE(prompter.messages.empty());
    EXPECT_EQ(window->current_page(), "world");
}

TEST_F(Platform, ClosingDuringAnInstallAsksFirst) {
    std::atomic<bool> release{false};
    script.on_launch = [&] {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    };
    script.installed = "1.0";
    script.snapshot.state = InstallState::READY;
    open(core::Json{{"welcomeCompleted", true}});
    sign_in();
    window->show();
    window->show_server(world_of("main"));
    ASSERT_TRUE(spin_until([&] { return play()->isEnabled(); }, WORKER_TIMEOUT_MS));
    window->request_play(true);
    // launch_busy stays true while on_launch is blocked.
    ASSERT_TRUE(spin_until([&] { return window->launch_busy(); }));

    // When the question is declined, close returns false and the window stays visible.
    prompter.confirm_answer = false;
    EXPECT_FALSE(window->close());
    ASSERT_EQ(prompter.questions.size(), 1u);
    EXPECT_EQ(prompter.questions[0].title, "Идёт установка");
    EXPECT_TRUE(window->isVisible());

    prompter.confirm_answer = true;
    EXPECT_TRUE(window->close());
    // When the question is accepted, close returns true, and no workers are reported running once
    // it has returned.
    EXPECT_FALSE(window->workers_running());
    // Lets the blocked launch go, so its thread can finish before the test ends.
    release = true;
    ASSERT_TRUE(spin_until([&] { return !window->launch_busy(); }, 20000));
}

}  // namespace
}  // namespace korva::ui::platform
