// The window's selection, server status, build access and account: what keeps the player
// informed rather than what launches.

#include <QDesktopServices>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QUrl>

#include <algorithm>
#include <cstdlib>

#include "app/deployment.h"
#include "play/access_rules.h"
#include "ui/core/launcher.h"
#include "ui/core/login_dialog.h"
#include "ui/core/prompter.h"
#include "ui/core/qt_text.h"
#include "ui/core/server_card.h"
#include "ui/pages/instance_page.h"

namespace korva::ui {

namespace fs = std::filesystem;

void Launcher::configure_window_for_screen() {
    QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen the window sizes itself against an assumed 1500×900 area and skips
    // centring below.
    QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1500, 900);
    const char* compact = std::getenv("KORVA_COMPACT_UI");
    // Compact mode is forced by KORVA_COMPACT_UI set exactly to "1", or chosen when the usable
    // area is narrower than 1280 or shorter than 760.
    compact_ui_ = (compact && std::string(compact) == "1") || area.width() < 1280 || area.height() < 760;
    const int preferred_width = private_ui_ ? 1500 : 1200;
    const int preferred_height = private_ui_ ? 900 : 760;
    // The preferred size is capped by the area less a 24 px margin, but never below 900×560. For
    // example, a 1366×768 area with the private look gives 1342×744 and is not compact.
    const int width = std::min(preferred_width, std::max(900, area.width() - 24));
    const int height = std::min(preferred_height, std::max(560, area.height() - 24));
    // The minimum is capped by the chosen size, so it never exceeds the window being set.
    setMinimumSize(std::min(920, width), std::min(560, height));
    resize(width, height);
    // The window is centred in the usable area. On the 1366×768 example it moves to an offset of
    // (12, 12), and it never moves to the left of or above the area.
    if (screen)
        move(area.left() + std::max(0, (area.width() - width) / 2),
             area.top() + std::max(0, (area.height() - height) / 2));
}

void Launcher::show_catalog() {
    // Does nothing until the presentation has built both the page stack and the catalog page.
    if (ui.pages && ui.catalog) ui.pages->setCurrentWidget(ui.catalog);
}

void Launcher::show_instances() {
    if (!ui.pages || !ui.instances_page) return;
    // Only an InstancePage is refreshed, and it is told which own instance is running or last
    // launched before it is shown.
    if (auto* page = qobject_cast<pages::InstancePage*>(ui.instances_page))
        page->refresh(qs(current_user_instance_id()));
    ui.pages->setCurrentWidget(ui.instances_page);
}

void Launcher::show_server(const app::ServerProfile* server) {
    select_server(server);
    show_catalog();
}

void Launcher::select_server(const app::ServerProfile* server) {
    if (!server) return;
    current_server_ = server;
    // Every card is re-marked by comparing its profile with the chosen one by value, so exactly
    // the cards equal to it show as selected.
    for (auto& [id, card] : server_cards_)
        if (card) card->set_selected(card->server() == *server);
    // The access entry may be null when no build access has arrived for this world.
    // `world_details` combines it with the last polled server state.
    const core::Json* entry = play::access_entry(build_access_, server->id);
    const WorldDetails details = world_details(*server, entry, servers_.state_of(server->id));
    if (ui.details_title) {
        ui.details_title->setText(qs(server->name));
        // The version and loader labels are only written when the title label exists.
        if (ui.details_version) ui.details_version->setText(qs(server->minecraft_version));
        if (ui.details_loader) ui.details_loader->setText(qs(loader_display_name(server->loader)));
    }
    if (ui.details_status) {
        ui.details_status->setText(qs(details.server_line));
        ui.details_status->setStyleSheet(
            QString("color: %1; font-size: 11px; font-weight: 600; letter-spacing: 1px;").arg(qs(details.colour)));
    }
    if (ui.details_players) ui.details_players->setText(qs(details.players));
    // The catalog's play button gets both its label and its state. A separate main play button
    // only follows the enabled state.
    set_play_button(ui.catalog_play, details.play, details.play_enabled);
    if (ui.play && ui.play != ui.catalog_play) ui.play->setEnabled(details.play_enabled);
    show_access_status(details.status_line);
    // The footer's build line is read again on a worker for the newly selected world.
    refresh_installed_build(*server);
}

void Launcher::show_access_status(const std::optional<std::string>& line) {
    if (!ui.catalog_status) return;
    const QString shown = ui.catalog_status->text();
    // The status line counts as showing the access text only while it still holds exactly that
    // text. A later `set_status` that replaced it makes this false, so the other text is never
    // overwritten.
    const bool showing_access = access_status_ && shown == *access_status_;
    if (line) {
        // When one access text replaces another, the text from before the first one is kept. For
        // example, with "Готово" shown, a first access line saves "Готово", a second one keeps it,
        // and a later empty access restores "Готово".
        if (!showing_access) status_before_access_ = shown;
        access_status_ = qs(*line);
        ui.catalog_status->setText(*access_status_);
    } else if (showing_access) {
        // The access that asked for the text has changed: the line shows what it showed before.
        ui.catalog_status->setText(status_before_access_);
        access_status_.reset();
    }
}

void Launcher::refresh_footer_build() {
    if (current_server_) refresh_installed_build(*current_server_);
}

void Launcher::refresh_installed_build(const app::ServerProfile& world) {
    // Nothing is read without a footer label to show it in.
    if (!ui.footer_build) return;
    // The worker gets its own copies of the shared bridge, the services and the root, so it does
    // not reach back into the window while running.
    std::shared_ptr<Bridge> bridge = bridge_;
    std::shared_ptr<const play::LauncherServices> services = services_;
    fs::path root = storage_root_;
    // Finding the directory may move an older installation, and making an updater may settle an
    // interrupted update: both off the window thread, their failures shown in the footer.
    play::start_background([bridge, services, root, world] {
        QString text;
        try {
            fs::path game_dir = app::instance_dir(root, services->projects, world);
            // Only the installed version is read from the updater; the empty arguments leave
            // everything else unset.
            std::unique_ptr<play::PackUpdater> updater = services->updater(game_dir, {}, {}, {}, world.id);
            text = qs(installed_build_text(updater->installed_version()));
        } catch (const std::exception& error) {
            text = "Сборка: " + QString::fromUtf8(error.what());
        }
        // The result comes back tagged with the world id, so a late answer can be matched to its
        // world.
        emit bridge->installed_build(qs(world.id), text);
    });
}

void Launcher::server_checked(const QString& world_id, bool reachable, qint64 players, qint64 maximum) {
    const std::string id = world_id.toStdString();
    // The state is recorded before the selection is refreshed, so the refreshed details read the
    // new state.
    record_live_status(id, ServerState{reachable, players, maximum});
    if (auto card = server_cards_.find(id); card != server_cards_.end() && card->second)
        card->second->set_online(reachable);
    // Only a check of the selected world redraws its details and play button.
    if (current_server_ && current_server_->id == id) refresh_selection();
}

void Launcher::record_live_status(const std::string& world_id, const ServerState& state) {
    servers_.record(world_id, state);
}

void Launcher::build_access_ready(const core::Json& access) {
    // A reply that is not a JSON object is ignored, and the previous access stays in force.
    if (!access.is_object()) return;
    build_access_ = access;
    for (auto& [id, card] : server_cards_) {
        if (!card) continue;
        const core::Json* entry = play::access_entry(build_access_, id);
        // Each card gets the access mode and the allowed flag of its own entry, which is null for
        // worlds the reply leaves out.
        card->set_access(qs(play::access_mode(entry)), play::access_allowed(entry));
    }
    refresh_selection();
}

void Launcher::account_ready(const MaybeProfile& profile) {
    // No profile only redraws the signed-out button; the config and the build access are left
    // untouched.
    if (!profile) {
        account_.show_on(ui.profile);
        return;
    }
    account_.set_profile(profile);
    // The signed-in nick is stored as the configured username and written before the build access
    // is requested.
    config_["username"] = profile->minecraft_nick;
    config_changed();
    account_.show_on(ui.profile);
    account_.request_build_access();
}

void Launcher::account_failed(const QString& message) {
    account_.show_on(ui.profile);
    prompter().message(this, MessageKind::warning, "Вход в KORVA", message);
}

void Launcher::login_account() {
    LoginDialog dialog(this);
    // Cancelling the dialog leaves the account state unchanged.
    if (!prompter().run(dialog)) return;
    auto [identifier, password] = dialog.credentials();
    if (identifier.isEmpty() || password.isEmpty()) {
        prompter().message(this, MessageKind::warning, "KORVA Launcher", "Введите ник или почту и пароль.");
        return;
    }
    // The profile button shows the signing-in state before the sign-in is handed to the account
    // panel.
    AccountPanel::show_signing_in(ui.profile);
    account_.sign_in(identifier.toStdString(), password.toStdString());
}

void Launcher::logout_account() {
    account_.sign_out();
    // The username key is only erased when the config is an object; the config is written either
    // way.
    if (config_.is_object()) config_.erase("username");
    config_changed();
    account_ready(std::nullopt);  // shows the signed-out button, and tells a derived window
}

void Launcher::refresh_account() {
    // The profile button stays disabled until the account panel reports back.
    if (ui.profile) ui.profile->setEnabled(false);
    account_.restore();
}

void Launcher::profile_menu() {
    // A presentation that opens its own profile menu returns true, and the default menu is
    // skipped.
    if (presentation_->open_profile_menu(*this)) return;
    auto* menu = new QMenu(this);
    // The menu frees itself when closed, so each call builds a new one without piling up menus.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (account_profile()) {
        menu->addAction("Профиль: " + qs(account_profile()->minecraft_nick))->setEnabled(false);
        menu->addAction(qs(account_profile()->email))->setEnabled(false);
        menu->addSeparator();
        menu->addAction("Обновить профиль", this, [this] { refresh_account(); });
        menu->addAction("Выйти из аккаунта", this, [this] { logout_account(); });
    } else {
        menu->addAction("Войти в аккаунт KORVA", this, [this] { login_account(); });
    }
    menu->addSeparator();
    menu->addAction("Настройки", this, [this] { settings(); });
    menu->addAction("Проверить файлы сборки", this, [this] { repair_pack(); });
    menu->addAction("Папка игры", this, [this] { open_folder(); });
    // The menu opens under the profile button's bottom-left corner, or at the cursor when there is
    // no button.
    QPoint at = ui.profile ? ui.profile->mapToGlobal(QPoint(0, ui.profile->height())) : QCursor::pos();
    menu->popup(at);
}

void Launcher::open_web_profile() {
    // The web profile is the "/profile" page on the deployment's public site host, over HTTPS.
    QDesktopServices::openUrl(QUrl("https://" + qs(app::deployment::PUBLIC_SITE_HOST) + "/profile"));
}

}  // namespace korva::ui
