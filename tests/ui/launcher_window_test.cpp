// The launcher window over scripted services on the offscreen platform: the play button's
// states, stopping, refusals, access and status display, repair and own-instance launches, and
// background failures that reach the player as boxes instead of escaping.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>

#include <algorithm>
#include <map>
#include <thread>

#include "support/temp_dir.h"
#include "ui/core/launcher.h"
#include "ui/core/optional_mods_dialog.h"
#include "ui/core/private_widgets.h"
#include "ui/scripted_window.h"

namespace korva::ui {
namespace {

namespace fs = std::filesystem;
using korva::test::spin_until;

using korva::test::scripted_world;

// In-memory instance store: load makes a fresh vanilla 1.20.1 instance for whatever id it is
// asked, placed in `directory`, and record_launch keeps nothing, so own-instance launches leave no
// record behind.
class MemoryInstances : public play::UserInstanceStore {
public:
    play::UserInstance load(const std::string& id) override {
        play::UserInstance instance;
        instance.id = id;
        // `directory` has to be set before a launch; otherwise every loaded instance carries an
        // empty path.
        instance.directory = directory;
        instance.minecraft_version = "1.20.1";
        instance.loader = "vanilla";
        return instance;
    }
    void record_launch(const std::string&, const core::Json&) override {}
    fs::path directory;
};

// Fixture over the scripted test base, whose script, shared_script, prompter and dir members every
// test here uses; each test builds its own window through open and talks to it through the bridge
// signals and the prompter.
class Window : public korva::test::ScriptedWindowTest {
protected:
    // Overwrites any KORVA_PRIVATE_UI from the environment before a window is built; the geometry
    // test further down unsets it instead and expects private_ui() to be true.
    Window() { ::setenv("KORVA_PRIVATE_UI", "0", 1); }

    // Services come from fake_services over the shared script, with config and data inside the
    // test directory and one project holding three worlds: "main" with a pack URL, "gamma" with
    // none, and "soon" marked coming_soon. The edit callback runs after all of this, so it can
    // replace any field, such as clearing the pinger or swapping the instance store.
    Launcher& open(std::function<void(play::LauncherServices&)> edit = {}) {
        play::LauncherServices services = korva::test::fake_services(shared_script);
        services.config_file = dir / "data" / "launcher.json";
        services.app_data_dir = dir / "data";
        services.projects = {app::Project{"net",
                                          "Net",
                                          {scripted_world("main", "https://packs.test/main"),
                                           scripted_world("gamma", ""), scripted_world("soon", "", "coming_soon")}}};
        // Only the main world's address answers, with 3 of 20 players, which the details show as
        // "3 / 20"; every other address throws, which is how gamma ends up as an unreachable
        // server.
        services.pinger = [](const std::string& address) -> launch::PlayerCount {
            if (address == "main.test:25565") return {3, 20};
            throw UrlError("Connection refused");
        };
        if (edit) edit(services);
        // A second open replaces the first window; initialize has to run before tests read any
        // widget.
        window = std::make_unique<Launcher>(std::move(services), prompter);
        window->initialize();
        return *window;
    }

    // Emits account_ready with a profile that carries only a nick and waits for the window to take
    // it; an ASSERT inside this void helper leaves only the helper, not the test.
    void sign_in() {
        services::KorvaProfile profile;
        profile.minecraft_nick = "Steve_01";
        emit window->bridge().account_ready(profile);
        ASSERT_TRUE(spin_until([&] { return window->account_profile().has_value(); }));
    }

    QString play_text() { return window->ui.catalog_play->text(); }
    QString status_text() { return window->ui.catalog_status->text(); }

    // Title and text are joined with " | " so a whole box, with its order, can be compared as one
    // string.
    std::vector<QString> message_texts() {
        std::vector<QString> texts;
        for (const auto& m : prompter.messages) texts.push_back(m.title + " | " + m.text);
        return texts;
    }

    std::unique_ptr<Launcher> window;
};

TEST_F(Window, PlayStartsOneLaunchAndAPressWhileTheGameRunsStopsIt) {
    script.game = "sleep 60";
    open();
    sign_in();
    ASSERT_TRUE(spin_until([&] { return play_text() == "▶  ИГРАТЬ"; }));  // the answer opened "main"

    window->play();
    EXPECT_EQ(play_text(), "ЗАПУСК…");
    EXPECT_FALSE(window->ui.catalog_play->isEnabled());
    window->play();  // installation under way: ignored
    ASSERT_TRUE(spin_until([&] { return play_text() == "■  ОСТАНОВИТЬ"; }, 10000));
    // Two presses gave exactly one launch, because the second arrived while installation was
    // running.
    EXPECT_EQ(script.launches.load(), 1);
    EXPECT_TRUE(status_text().startsWith("Игра запущена • PID "));
    ASSERT_NE(window->running_world(), nullptr);
    EXPECT_EQ(window->running_world()->id, "main");

    // Asked while the game runs; it produces the single refusal box checked below and starts no
    // work.
    window->repair_pack();
    window->ui.catalog_play->click();  // a press while the game runs stops it
    EXPECT_EQ(play_text(), "ОСТАНОВКА…");
    ASSERT_TRUE(spin_until([&] { return status_text() == "Minecraft остановлен пользователем"; }, 10000));
    EXPECT_EQ(play_text(), "▶  ИГРАТЬ");
    EXPECT_FALSE(window->game_process());
    // The repair was refused while the game ran; the stop showed no error although the game was killed.
    EXPECT_EQ(message_texts(),
              std::vector<QString>{"KORVA Launcher | Minecraft сейчас запущен. Закройте игру для проверки файлов."});
    // The test ends only once the background launch work is no longer busy.
    EXPECT_TRUE(spin_until([&] { return !window->launch_busy(); }));
}

TEST_F(Window, SettingsWaitForTheLaunchAndSignInRefusesBlankValues) {
    script.game = "sleep 60";
    script.login_profile = services::KorvaProfile{};
    open();

    // The nick is padded and the password is blank, so the window refuses before any service call
    // and logins stays at zero.
    prompter.sign_in_as("  Steve_01  ", "");  // the password stays blank
    window->play();                           // signed out: the warning, then the sign-in dialog
    EXPECT_EQ(script.logins.load(), 0);
    EXPECT_EQ(message_texts(),
              (std::vector<QString>{"Вход в KORVA | Сначала войдите в зарегистрированный аккаунт с Minecraft-ником.",
                                    "KORVA Launcher | Введите ник или почту и пароль."}));
    prompter.messages.clear();

    sign_in();
    ASSERT_TRUE(spin_until([&] { return play_text() == "▶  ИГРАТЬ"; }));
    // Any dialog opening from here on fails the test; returning false leaves the dialog declined.
    prompter.on_dialog = [](QDialog&) {
        ADD_FAILURE() << "settings opened during a launch";
        return false;
    };
    window->play();
    window->settings();  // installation under way
    ASSERT_TRUE(spin_until([&] { return window->game_process().has_value(); }, 10000));
    // Both refusals, during installation and while the game runs, give the same wait box, hence
    // two equal entries.
    window->settings();  // the game runs
    window->stop_game();
    ASSERT_TRUE(spin_until([&] { return !window->launch_busy(); }, 10000));
    const QString wait =
        "Параметры игры | Дождитесь завершения запуска и закройте Minecraft перед изменением параметров.";
    EXPECT_EQ(message_texts(), (std::vector<QString>{wait, wait}));
}

TEST_F(Window, AccessAndServerStatusReachTheDetails) {
    script.access_error = "Сервис аккаунтов недоступен.";
    open();
    // Before any answer the main world is held back.
    ASSERT_TRUE(spin_until([&] { return window->server_states().count("main"); }));
    EXPECT_EQ(window->ui.details_status->text(), "●  ТЕХНИЧЕСКИЕ РАБОТЫ");
    EXPECT_EQ(play_text(), "ДОСТУП ЗАКРЫТ");
    EXPECT_FALSE(window->ui.catalog_play->isEnabled());
    EXPECT_EQ(status_text(), "RIVETHOLM временно доступен только технической администрации.");
    EXPECT_EQ(window->ui.details_players->text(), "—");

    // An empty object puts no restriction on any world, so main opens and the technical-works
    // refusal goes away.
    emit window->bridge().build_access_ready(core::Json::object());
    ASSERT_TRUE(spin_until([&] { return play_text() == "▶  ИГРАТЬ"; }));
    EXPECT_EQ(status_text(), "Клиент готов");  // the refusal went with the answer that opened the world
    EXPECT_EQ(window->ui.details_status->text(), "●  СЕРВЕР РАБОТАЕТ");
    EXPECT_EQ(window->ui.details_players->text(), "3 / 20");
    EXPECT_EQ(window->ui.details_loader->text(), "Fabric");

    // Maintenance with allowed true keeps the maintenance label but adds the access note and
    // leaves play enabled.
    emit window->bridge().build_access_ready(
        core::Json::parse(R"({"main": {"mode": "maintenance", "allowed": true}})"));
    ASSERT_TRUE(spin_until([&] { return status_text() == "Административный доступ разрешён"; }));
    EXPECT_EQ(window->ui.details_status->text(), "●  ТЕХНИЧЕСКИЕ РАБОТЫ • ДОСТУП РАЗРЕШЁН");
    EXPECT_TRUE(window->ui.catalog_play->isEnabled());

    // A server that does not answer, and a world announced as coming soon.
    ASSERT_TRUE(spin_until([&] { return window->server_states().count("gamma"); }));
    // servers[1] is gamma, whose ping throws, so it shows as unreachable with no player count.
    window->show_server(&window->projects()[0].servers[1]);
    EXPECT_EQ(window->ui.details_status->text(), "●  СЕРВЕР НЕДОСТУПЕН");
    EXPECT_EQ(window->ui.details_players->text(), "—");
    // servers[2] is soon; coming_soon disables play and keeps it out of pinging altogether.
    window->show_server(&window->projects()[0].servers[2]);
    EXPECT_EQ(window->ui.details_status->text(), "●  СБОРКА ГОТОВИТСЯ");
    EXPECT_EQ(play_text(), "СКОРО");
    EXPECT_FALSE(window->ui.catalog_play->isEnabled());
    EXPECT_EQ(window->server_states().count("soon"), 0u);  // never pinged

    // Progress of many gigabytes keeps its proportion on the bars.
    emit window->bridge().progress(5LL << 30, 10LL << 30);
    ASSERT_TRUE(spin_until([&] { return window->ui.catalog_progress->value() > 0; }));
    EXPECT_GT(window->ui.catalog_progress->maximum(), 0);
    EXPECT_NEAR(double(window->ui.catalog_progress->value()) / window->ui.catalog_progress->maximum(), 0.5, 1e-6);
}

TEST_F(Window, ServiceTextsShowAsWrittenAndAnUnrememberedSessionIsSaid) {
    script.login_profile = services::KorvaProfile{};
    script.session_remembered = false;
    script.access_error = "Сервис аккаунтов недоступен.";  // only the answer below arrives
    open();
    // Tags, an image and a link; the status must show this text exactly, and every QLabel must use
    // plain text so none of it is rendered.
    const QString markup = "<b>Закрыто</b> <img src=\"/etc/hostname\"> <a href=\"https://example.invalid\">тут</a>";
    emit window->bridge().build_access_ready(
        core::Json{{"main", {{"mode", "CLOSED"}, {"allowed", false}, {"message", markup.toStdString()}}}});
    ASSERT_TRUE(spin_until([&] { return status_text() == markup; }));
    for (QLabel* label : window->findChildren<QLabel*>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();

    // Signed in without a credential store: the player learns the session ends with this run.
    prompter.sign_in_as("Steve_01", "secret");
    // The script does not remember the session, so a successful sign-in ends with the
    // SESSION_NOT_REMEMBERED box.
    window->login_account();
    ASSERT_TRUE(spin_until([&] { return !prompter.messages.empty(); }));
    EXPECT_TRUE(window->account_profile().has_value());
    // SESSION_NOT_REMEMBERED is passed with data() and size(), so no terminating null is relied
    // on.
    EXPECT_EQ(message_texts(),
              std::vector<QString>{"Вход в KORVA | " + QString::fromUtf8(services::SESSION_NOT_REMEMBERED.data(),
                                                                         services::SESSION_NOT_REMEMBERED.size())});
}

TEST_F(Window, RepairAndOwnInstancesNeverLabelAWorldAsRunning) {
    script.game = "sleep 60";
    auto store = std::make_shared<MemoryInstances>();
    // The own instance lives under user-instances/mine inside the test directory.
    store->directory = dir / "user-instances" / "mine";
    open([&](play::LauncherServices& s) { s.instances = store; });
    sign_in();
    emit window->bridge().build_access_ready(core::Json::object());
    ASSERT_TRUE(spin_until([&] { return play_text() == "▶  ИГРАТЬ"; }));

    // A world launch first, ended.
    script.game = "exit 0";
    window->play();
    ASSERT_TRUE(spin_until([&] { return status_text() == "Готов к запуску"; }, 10000));
    ASSERT_TRUE(spin_until([&] { return !window->launch_busy(); }));

    // Then the own instance: the game runs, yet no catalog world is the running one.
    script.game = "sleep 60";
    // Right after the call no instance id is current yet; the launch goes on in the background.
    window->launch_user_instance("mine", "test");
    EXPECT_EQ(window->current_user_instance_id(), "");
    ASSERT_TRUE(spin_until([&] { return window->game_process().has_value(); }, 10000));
    EXPECT_EQ(window->running_world(), nullptr);
    // Calling again with the same id while its game runs stops that game instead of starting
    // another.
    window->launch_user_instance("mine");  // a press while it runs stops it
    ASSERT_TRUE(spin_until([&] { return status_text() == "Minecraft остановлен пользователем"; }, 10000));
    ASSERT_TRUE(spin_until([&] { return !window->launch_busy(); }));
    // The "debug" mode is rejected at once, by throwing from the call itself.
    EXPECT_THROW(window->launch_user_instance("mine", "debug"), ValueError);

    // A repair: its summary, and still no running world.
    window->repair_pack();
    EXPECT_EQ(window->running_world(), nullptr);
    ASSERT_TRUE(spin_until([&] { return status_text().startsWith("Проверка завершена"); }, 10000));
    // The summary figures (12 checked, 2 fixed, 3670016 bytes loaded, exactly 3.5 MiB) come from
    // the script and are printed as plain bytes with "Б".
    EXPECT_EQ(status_text(), "Проверка завершена · проверено: 12 · исправлено: 2 · загружено: 3670016 Б");

    // A world without a manifest is refused without a worker.
    window->show_server(&window->projects()[0].servers[1]);
    // gamma has no pack URL, so the refusal comes back synchronously and launch_busy never turns
    // on.
    window->repair_pack();
    EXPECT_EQ(prompter.messages.back().text, "Для этого мира восстановление сборки не настроено.");
    EXPECT_FALSE(window->launch_busy());
}

TEST_F(Window, TheFooterShowsTheBuildAnInstallOrRepairLeft) {
    // With the pinger cleared, the two build_access calls counted below are the only reads of the
    // build.
    open([](play::LauncherServices& s) { s.pinger = {}; });  // no server checks that would read the build again
    sign_in();
    ASSERT_TRUE(spin_until([&] {
        const auto calls = script.recorded();
        return std::count(calls.begin(), calls.end(), "build_access") == 2;  // at start and after the sign-in
    }));
    ASSERT_TRUE(spin_until([&] { return play_text() == "▶  ИГРАТЬ"; }));
    // The predicate is always false, so this just runs the event loop for 300 ms; the result is
    // ignored.
    spin_until([] { return false; }, 300);  // the selections those answers made have read the build
    ASSERT_EQ(window->ui.footer_build->text(), "Сборка: не установлена");

    // The updater installs a build during the launch, then a repair brings another.
    for (const std::string version : {"2.0", "2.1"}) {
        SCOPED_TRACE(version);
        script.update = [this, version]() -> std::optional<delivery::PackRelease> {
            script.installed = version;
            return std::nullopt;
        };
        // 2.0 arrives through a launch and 2.1 through a repair, both ending on the same footer
        // check.
        if (version == "2.0") {
            window->play();
            ASSERT_TRUE(spin_until([&] { return status_text() == "Готов к запуску"; }, 10000));
        } else {
            window->repair_pack();
            ASSERT_TRUE(spin_until([&] { return status_text().startsWith("Проверка завершена"); }, 10000));
        }
        const QString expected = QString::fromStdString("Сборка " + version);
        EXPECT_TRUE(spin_until([&] { return window->ui.footer_build->text() == expected; }));
        ASSERT_TRUE(spin_until([&] { return !window->launch_busy(); }));
    }
}

TEST_F(Window, UpdaterWorkRunsOffTheWindowThreadAndItsFailuresAreShown) {
    script.installed = "2.4.1";
    // Three optional mods: "Good" off by default, then "broken" and "after".
    script.optional_catalog =
        core::Json::parse(R"([{"id": "Good", "defaultEnabled": false}, {"id": "broken"}, {"id": "after"}])");
    open();
    ASSERT_TRUE(spin_until([&] { return window->ui.footer_build->text() == "Сборка 2.4.1"; }));

    prompter.on_dialog = [](QDialog& dialog) {
        auto* mods = dynamic_cast<OptionalModsDialog*>(&dialog);
        if (!mods) return false;
        // Only the first box is checked; the other two are unchecked.
        for (std::size_t i = 0; i < 3; ++i) mods->check_box(i)->setChecked(i == 0);
        return true;
    };
    window->optional_mods();
    ASSERT_TRUE(spin_until([&] { return !prompter.messages.empty(); }));
    // "broken" is unknown to the updater; the recorded calls end with good turned on and broken
    // turned off, and nothing for "after" follows, so the failure stops the rest.
    EXPECT_EQ(message_texts(), std::vector<QString>{"Опциональные моды | Неизвестный опциональный мод: broken"});
    std::vector<std::string> calls = script.recorded();
    EXPECT_EQ(std::vector<std::string>(calls.end() - 2, calls.end()),
              (std::vector<std::string>{"optional good on", "optional broken off"}));

    // An updater that cannot be made: a box and a footer line, nothing escapes.
    prompter.messages.clear();
    // Building the updater now throws; the text has to reach both a box and the footer instead of
    // escaping.
    script.on_updater_made = [] { throw RuntimeError("Обновление уже выполняется"); };
    window->optional_mods();
    ASSERT_TRUE(spin_until([&] { return !prompter.messages.empty(); }));
    EXPECT_EQ(message_texts(), std::vector<QString>{"Опциональные моды | Обновление уже выполняется"});
    // Showing the main world reads the build again, which is where the footer takes up the error.
    window->show_server(&window->projects()[0].servers[0]);
    ASSERT_TRUE(spin_until([&] { return window->ui.footer_build->text() == "Сборка: Обновление уже выполняется"; }));
    // The script notes where the updater was built, which must not be the window thread.
    EXPECT_FALSE(script.updater_made_on_window_thread);
}

}  // namespace
}  // namespace korva::ui

namespace korva::ui {
namespace {

// One 1366 by 728 screen at 96 dpi with a pixel ratio of 1; the window is expected at 1342 by 704
// and placed at 12,12, which leaves 12 pixels on every side.
TEST(WindowGeometry, SmallScreenGivesTheCompactPrivateLayoutAndAFittingWindow) {
    korva::test::TempDir scratch;
    const std::filesystem::path config = scratch / "screen.json";
    korva::test::write_text(config, R"({"screens": [{"name": "small", "x": 0, "y": 0, "width": 1366,
                                        "height": 728, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    ::setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config.string()).c_str(), 1);
    ::unsetenv("KORVA_PRIVATE_UI");
    // The platform variable is set before qt_app is called.
    korva::test::qt_app();
    korva::test::ScriptedPrompter prompter;
    play::LauncherServices services = korva::test::fake_services(std::make_shared<korva::test::Script>());
    services.config_file = scratch / "launcher.json";
    services.app_data_dir = scratch / "data";
    // The window lives on the stack and is gone when the test ends; the services are moved into
    // it.
    Launcher window(std::move(services), prompter);
    window.initialize();

    EXPECT_TRUE(window.private_ui());
    EXPECT_TRUE(window.compact_ui());
    EXPECT_EQ(window.size(), QSize(1342, 704));
    EXPECT_EQ(window.minimumSize(), QSize(920, 560));
    EXPECT_EQ(window.pos(), QPoint(12, 12));
    // The narrow sidebar's community row keeps room for each name and the button's margins.
    window.show();
    // The sidebar's community row holds three buttons; each must be at least its text width plus
    // 16 pixels.
    const auto community = window.findChildren<QPushButton*>("communityButton");
    ASSERT_EQ(community.size(), 3);
    for (QPushButton* button : community)
        EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(button->text()) + 16)
            << button->text().toStdString();
    // The private presentation: "Сборки" shows the library and is marked; sections not built
    // yet answer with a notice naming them and leave the mark where it was.
    std::map<QString, NavButton*> entries;
    // Entries are keyed by their visible text, so the clicks below go by label.
    for (NavButton* entry : window.findChildren<NavButton*>()) entries[entry->text()] = entry;
    ASSERT_NE(window.ui.instances_page, nullptr);
    entries.at("Сборки")->click();
    EXPECT_EQ(window.ui.pages->currentWidget(), window.ui.instances_page);
    entries.at("Новости")->click();
    entries.at("Моды")->click();
    // News and Mods each produce one notice naming the section and leave the page unchanged.
    ASSERT_EQ(prompter.messages.size(), 2u);
    EXPECT_EQ(prompter.messages[0].text, "Раздел «Новости» пока готовится для приватной версии.");
    EXPECT_EQ(prompter.messages[1].text, "Раздел «Моды» пока готовится для приватной версии.");
    // Only "Сборки" stays marked after the two refused sections.
    for (const auto& [text, entry] : entries) EXPECT_EQ(entry->active(), text == "Сборки") << text.toStdString();
    entries.at("Миры")->click();
    EXPECT_EQ(window.ui.pages->currentWidget(), window.ui.catalog);
    EXPECT_TRUE(entries.at("Миры")->active());
    EXPECT_FALSE(entries.at("Сборки")->active());

    // Each toggle flips maximized, and the tooltip follows with restore or maximize.
    window.toggle_max();
    EXPECT_TRUE(window.isMaximized());
    EXPECT_EQ(window.ui.maximize_button->toolTip(), "Восстановить");
    window.toggle_max();
    EXPECT_FALSE(window.isMaximized());
    EXPECT_EQ(window.ui.maximize_button->toolTip(), "Развернуть");
}

}  // namespace
}  // namespace korva::ui
