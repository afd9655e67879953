// The platform window as `scripts/run` opens it: its real services against the in-process
// stand-in under the offscreen platform. A first start welcomes; the administrator signs in and
// reaches the control centre; a world opened from the discover page plays, the downloads page
// opening by itself on the way; the game starts and exits and the world's state is stored. A
// player without review rights never sees the control centre.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>

#include "app/config.h"
#include "app/development_network.h"
#include "app/java_discovery.h"
#include "devnet/devnet.h"
#include "devnet/launcher_catalog.h"
#include "devnet_fixture.h"
#include "play/services.h"
#include "support/temp_dir.h"
#include "ui/core/login_dialog.h"
#include "ui/platform/discover_page.h"
#include "ui/platform/downloads_page.h"
#include "ui/platform/platform_launcher.h"
#include "ui/platform/settings_page.h"
#include "ui/platform/status_bar.h"
#include "ui/platform/tech_center_page.h"
#include "ui/platform/welcome_page.h"
#include "ui/platform/world_page.h"
#include "ui/qt_app.h"
#include "ui/scripted_prompter.h"

namespace korva::devnet {
namespace {

namespace fs = std::filesystem;
using korva::test::GAME_TIMEOUT_MS;
using korva::test::SIGN_IN_TIMEOUT_MS;
using korva::test::spin_until;
using korva::ui::platform::PlatformLauncher;

class PlatformOnDevnet : public ::testing::Test {
protected:
    void SetUp() override {
        korva::test::qt_app();
        std::optional<fs::path> java = app::find_java(17);
        ASSERT_TRUE(java) << "OpenJDK 17 is installed by scripts/setup";
        devnet_ = std::make_unique<Devnet>(
            korva::test::devnet_options(dir_ / "devnet", korva::test::PLATFORM_WINDOW_SUITE_OCTET));
        ::setenv(std::string(app::DEVNET_FILE_VARIABLE).c_str(), devnet_->network_file().c_str(), 1);
        ASSERT_TRUE(app::use_development_network());
        set_world_java(app::app_data_dir() / "projects.json", {ARCHIVE_FORM_WORLD}, 17);
        app::atomic_write(
            app::config_file(),
            core::Json{{"java_path", java->string()}, {"memory", 1024}, {"worldsFeedUrl", devnet_->feed_url()}});
        window_ = std::make_unique<PlatformLauncher>(play::default_services(), prompter_);
        window_->initialize();
        connect_counter();
    }

    void TearDown() override {
        window_.reset();
        ::unsetenv(std::string(app::DEVNET_FILE_VARIABLE).c_str());
    }

    void connect_counter() {
        QObject::connect(window_.get(), &PlatformLauncher::tech_access_ready, window_.get(),
                         [this](bool allowed) { access_answers_.push_back(allowed); });
    }

    void sign_in(const DemoAccount& account) {
        prompter_.on_dialog = [&account](QDialog& dialog) {
            auto* login = dynamic_cast<ui::LoginDialog*>(&dialog);
            if (!login) return false;
            login->identifier_field()->setText(QString::fromStdString(account.nick));
            login->password_field()->setText(QString::fromStdString(account.password));
            return true;
        };
        window_->login_account();
        ASSERT_TRUE(spin_until([&] { return window_->account_profile().has_value(); }, SIGN_IN_TIMEOUT_MS))
            << (prompter_.messages.empty() ? "" : prompter_.messages.front().text.toStdString());
    }

    const DemoAccount& account(bool admin) {
        for (const DemoAccount& each : devnet_->accounts())
            if (each.is_admin == admin) return each;
        throw std::runtime_error("no such demo account");
    }

    QString client_status() { return window_->world_page()->client_status()->text(); }

    korva::test::TempDir dir_;
    korva::test::DefaultTransportReset transport_;
    std::unique_ptr<Devnet> devnet_;
    korva::test::ScriptedPrompter prompter_;
    std::unique_ptr<PlatformLauncher> window_;
    std::vector<bool> access_answers_;
};

TEST_F(PlatformOnDevnet, WelcomeSignInControlCentrePlayFromDiscover) {
    EXPECT_EQ(window_->current_page(), "welcome");
    window_->welcome_page()->worlds_button()->click();
    EXPECT_EQ(window_->current_page(), "worlds");

    // The administrator: the control centre's button shows, and its page has the stand-in's data.
    sign_in(account(true));
    ui::platform::SettingsPage* settings = window_->settings_page();
    ASSERT_TRUE(spin_until([&] { return !settings->tech_center_button()->isHidden(); }, SIGN_IN_TIMEOUT_MS))
        << window_->tech_center_page()->health()->text().toStdString();
    settings->tech_center_button()->click();
    EXPECT_EQ(window_->current_page(), "tech");
    ASSERT_TRUE(
        spin_until([&] { return window_->tech_center_page()->summary()->text().startsWith("Pending submissions"); },
                   SIGN_IN_TIMEOUT_MS))
        << window_->tech_center_page()->summary()->text().toStdString();
    EXPECT_TRUE(window_->tech_center_page()->health()->text().contains("API  ● "));

    // Live statuses reach the status bar.
    ASSERT_TRUE(spin_until([&] { return window_->status_bar()->network()->text() == "● СЕРВИСЫ ДОСТУПНЫ"; },
                           SIGN_IN_TIMEOUT_MS));

    // Open the archive-form world from the discover page and play it.
    window_->show_catalog();
    const services::WorldView* building = window_->world_view(ARCHIVE_FORM_WORLD);
    ASSERT_NE(building, nullptr);
    emit window_->discover_page()->world_requested(*building);
    ASSERT_EQ(window_->current_page(), "world");
    QPushButton* play = window_->world_page()->play();
    ASSERT_TRUE(spin_until([&] { return play->isEnabled(); }, SIGN_IN_TIMEOUT_MS)) << play->text().toStdString();
    EXPECT_EQ(play->text(), "УСТАНОВИТЬ") << play->text().toStdString();
    play->click();
    ASSERT_TRUE(spin_until([&] { return window_->current_page() == "downloads"; }, GAME_TIMEOUT_MS))
        << client_status().toStdString();
    ASSERT_TRUE(spin_until([&] { return client_status() == "Готов к запуску"; }, GAME_TIMEOUT_MS))
        << client_status().toStdString() << "\n"
        << (prompter_.messages.empty() ? "" : prompter_.messages.front().text.toStdString());
    EXPECT_TRUE(prompter_.messages.empty()) << prompter_.messages.front().text.toStdString();
    ASSERT_TRUE(spin_until([&] { return !window_->launch_busy(); }));
    // The world is installed and was stopped cleanly: its stored state says so and it plays again.
    ASSERT_TRUE(spin_until([&] { return play->text() == "ИГРАТЬ" && play->isEnabled(); }, SIGN_IN_TIMEOUT_MS))
        << play->text().toStdString();
    const std::optional<delivery::InstallSnapshot> snapshot = window_->install_snapshot(ARCHIVE_FORM_WORLD);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->state, delivery::InstallState::READY);
    EXPECT_EQ(window_->downloads_page()->parts().states->currentWidget(), window_->downloads_page()->parts().empty);

    // Signing out hides and clears the control centre; a player without review rights never gets it.
    window_->logout_account();
    EXPECT_TRUE(settings->tech_center_button()->isHidden());
    EXPECT_EQ(window_->tech_center_page()->submissions()->count(), 0);
    access_answers_.clear();
    sign_in(account(false));
    ASSERT_TRUE(spin_until([&] { return !access_answers_.empty(); }, SIGN_IN_TIMEOUT_MS));
    EXPECT_EQ(access_answers_, std::vector<bool>{false});
    EXPECT_TRUE(settings->tech_center_button()->isHidden());
}

}  // namespace
}  // namespace korva::devnet
