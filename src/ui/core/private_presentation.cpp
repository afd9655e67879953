// The window's private presentation: a sidebar and a main column over a picture background,
// large world cards that grow on hover, and the details panel. It creates every widget of the
// presentation contract.

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "app/resources.h"
#include "ui/core/icons.h"
#include "ui/core/launcher.h"
#include "ui/core/picture_loader.h"
#include "ui/core/presentation.h"
#include "ui/core/presentation_parts.h"
#include "ui/core/private_widgets.h"
#include "ui/core/profile_popup.h"
#include "ui/core/prompter.h"
#include "ui/core/qt_text.h"
#include "ui/core/server_card.h"
#include "ui/core/style.h"
#include "ui/pages/instance_page.h"

namespace korva::ui {

namespace {

// Room a community button keeps around its name, in letters.
constexpr int COMMUNITY_BUTTON_PADDING = 3;

// Makes a frameless, see-through scroller so the background picture shows behind its content. The
// content is resized to the viewport width, which is why the horizontal bar can stay off.
QScrollArea* bare_scroll_area(QWidget* content) {
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet("QScrollArea { background: transparent; }");
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    scroll->setWidget(content);
    return scroll;
}

// PrivateBackground is the central widget. Its row holds the sidebar and the main column, and the
// catalog page inside that column holds the server cards and the details panel. build creates
// every widget of the contract in one pass.
class PrivateLook final : public Presentation {
public:
    void build(Launcher& window) override;
    QString style_sheet() const override { return private_style_sheet(); }
    void show_play_label(QPushButton& button, PlayLabel label) const override;
    void show_maximized(QPushButton& button, bool maximized) const override;
    bool open_profile_menu(Launcher& window) override;

private:
    QWidget* build_sidebar(Launcher& w);
    QWidget* build_catalog_page(Launcher& w);
    QWidget* build_details(Launcher& w);
    QWidget* build_footer(Launcher& w);
    static void show_section_notice(Launcher& w, const QString& section);
    // The library of own instances after the world list; its launches start an own-instance
    // launch. Without a usable store there is no page and the entry says why.
    static void add_instances_page(Launcher& w);
    static void show_instances_or_problem(Launcher& w);

    // Owned by the window; set in build and used by every server card's cover decode.
    PictureLoader* pictures_ = nullptr;
    // Stays null until build runs, which makes open_profile_menu report false.
    ProfilePopup* profile_popup_ = nullptr;
};

void PrivateLook::build(Launcher& w) {
    // This must be created first, because build_catalog_page dereferences pictures_ for every
    // server card.
    pictures_ = new PictureLoader(&w);
    // The background starts without a picture and gets it when the decode finishes. QPointer makes
    // a late result harmless if the background is already gone.
    auto* background = new PrivateBackground(QPixmap());
    pictures_->load(qs(app::resource("korva-private-background.png").string()),
                    [background = QPointer<PrivateBackground>(background)](const QImage& picture) {
                        if (background) background->set_picture(QPixmap::fromImage(picture));
                    });
    auto* row = new QHBoxLayout(background);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(build_sidebar(w));

    QWidget* catalog = build_catalog_page(w);
    // The main column takes all the width the fixed-width sidebar leaves, through stretch factor
    // 1.
    row->addLayout(main_column(w, new PrivateTitleBar(&w), catalog, build_footer(w)), 1);
    // This comes after main_column because add_instances_page adds its page to w.ui.pages without
    // checking it.
    add_instances_page(w);
    w.setCentralWidget(background);

    profile_popup_ = new ProfilePopup(&w);
    // Each connection uses the window as its context, so it is dropped together with the window.
    QObject::connect(profile_popup_, &ProfilePopup::open_profile, &w, [&w] { w.open_web_profile(); });
    QObject::connect(profile_popup_, &ProfilePopup::sign_out, &w, [&w] { w.logout_account(); });
    QObject::connect(profile_popup_, &ProfilePopup::sign_in, &w, [&w] { w.login_account(); });
    QObject::connect(profile_popup_, &ProfilePopup::settings, &w, [&w] { w.settings(); });
    QObject::connect(profile_popup_, &ProfilePopup::repair, &w, [&w] { w.repair_pack(); });
    QObject::connect(profile_popup_, &ProfilePopup::open_folder, &w, [&w] { w.open_folder(); });

    // This runs last, once every widget of the contract exists, and only when a server is already
    // current.
    if (w.current_server()) w.select_server(w.current_server());
}

QWidget* PrivateLook::build_sidebar(Launcher& w) {
    auto* sidebar = new QFrame;
    sidebar->setObjectName("privateSidebar");
    // The sidebar width is fixed: 210 pixels in the compact UI, 250 otherwise.
    sidebar->setFixedWidth(w.compact_ui() ? 210 : 250);
    auto* layout = new QVBoxLayout(sidebar);
    layout->setContentsMargins(20, 32, 20, 24);
    layout->setSpacing(8);
    auto* logo = new FittedLabel("◇  KORVA");
    logo->setObjectName("privateLogo");
    layout->addWidget(logo);
    auto* sub = styled_label("L A U N C H E R", {}, "privateLogoSub");
    sub->setAlignment(Qt::AlignLeft);
    layout->addWidget(sub);
    layout->addSpacing(32);
    // icon indexes korva_nav_icon. page is a pointer to a member of PresentationWidgets and is
    // read from w.ui at click time. That way it sees instances_page, which is set only after the
    // sidebar is built.
    struct Entry {
        const char* text;
        int icon;
        std::function<void()> action;
        QWidget* PresentationWidgets::*page;  // the page the entry shows, if it shows one
    };
    // Two entries both show the catalog, and two share icon 3. Entries whose page is nullptr never
    // move the active mark.
    const Entry entries[] = {
        {"Главная", 0, [&w] { w.show_catalog(); }, &PresentationWidgets::catalog},
        {"Миры", 1, [&w] { w.show_catalog(); }, &PresentationWidgets::catalog},
        {"Сборки", 3, [&w] { show_instances_or_problem(w); }, &PresentationWidgets::instances_page},
        {"Новости", 2, [&w] { show_section_notice(w, "Новости"); }, nullptr},
        {"Моды", 3, [&w] { show_section_notice(w, "Моды"); }, nullptr},
        {"Настройки", 4, [&w] { w.settings(); }, nullptr},
        {"Профиль", 5, [&w] { w.profile_menu(); }, nullptr},
    };
    // The entry whose page is shown is marked; entries that open a dialog or a box leave the mark.
    auto buttons = std::make_shared<std::vector<NavButton*>>();
    // Only the first entry starts out marked as active.
    bool first = true;
    for (const Entry& entry : entries) {
        auto* button = new NavButton(entry.text, korva_nav_icon(entry.icon), first);
        first = false;
        buttons->push_back(button);
        // Every lambda holds the shared vector, so it lives as long as any button's connection.
        // entry is copied because the entries array is local and gone once the sidebar is built.
        QObject::connect(button, &QPushButton::clicked, &w, [&w, button, buttons, entry] {
            entry.action();
            QWidget* shown = entry.page ? w.ui.*entry.page : nullptr;
            // The mark moves only when the action really left this entry's page current. For
            // example, "Сборки" without a store only shows a warning, instances_page is null, and
            // the mark stays where it was.
            if (!shown || !w.ui.pages || w.ui.pages->currentWidget() != shown) return;
            for (NavButton* other : *buttons) other->set_active(other == button);
        });
        layout->addWidget(button);
    }
    layout->addStretch(1);
    layout->addWidget(styled_label("СООБЩЕСТВО", {}, "privateSection"));
    auto* community = new QHBoxLayout;
    community->setSpacing(7);
    // The buttons share the row's width by stretch factor, computed as name length plus padding.
    // Discord gets 7+3=10, and TG and VK get 2+3=5 each, so Discord takes half the row.
    for (const char* name : {"Discord", "TG", "VK"}) {
        auto* button = new QPushButton(name);
        button->setObjectName("communityButton");
        button->setFixedHeight(34);
        button->setToolTip(name);
        // The row is as wide as the sidebar: each button gets room by the length of its name,
        // not the style's usual minimum button width, which three buttons here do not have.
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        community->addWidget(button, static_cast<int>(std::strlen(name)) + COMMUNITY_BUTTON_PADDING);
    }
    layout->addLayout(community);
    return sidebar;
}

// This is an information box for entries whose section has no page yet.
void PrivateLook::show_section_notice(Launcher& w, const QString& section) {
    w.prompter().message(&w, MessageKind::information, "KORVA Launcher",
                         "Раздел «" + section + "» пока готовится для приватной версии.");
}

// Without an instance service no page is made and w.ui.instances_page is not set here. The
// "Сборки" entry relies on that to show the store problem instead.
void PrivateLook::add_instances_page(Launcher& w) {
    instances::InstanceService* store = w.instance_service();
    if (!store) return;
    auto* page = new pages::InstancePage(*store, w.prompter());
    page->set_backup_retention(w.backup_retention());
    // The page joins the same page stack as the catalog. Its launch_requested id is turned into a
    // std::string for launch_user_instance.
    w.ui.pages->addWidget(page);
    w.ui.instances_page = page;
    QObject::connect(page, &pages::InstancePage::launch_requested, &w,
                     [&w](const QString& id) { w.launch_user_instance(id.toStdString()); });
}

// The choice rests on whether add_instances_page managed to register a page.
void PrivateLook::show_instances_or_problem(Launcher& w) {
    if (w.ui.instances_page)
        w.show_instances();
    else
        w.prompter().message(&w, MessageKind::warning, "KORVA Launcher", w.instance_store_problem());
}

// Builds the greeting, the scrolling list of world cards and the details panel side by side. c
// picks the smaller margins and widths of the compact UI.
QWidget* PrivateLook::build_catalog_page(Launcher& w) {
    const bool c = w.compact_ui();
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(c ? QMargins(22, 8, 22, 10) : QMargins(38, 12, 38, 18));
    layout->setSpacing(c ? 6 : 9);
    layout->addWidget(styled_label("Добро пожаловать в", {}, "privateWelcome"));
    layout->addWidget(styled_label("KORVA", {}, "privateHero"));
    layout->addWidget(styled_label("Твой путь. Твои миры. Твоя легенда.", {}, "muted"));

    auto* row = new QHBoxLayout;
    row->setSpacing(c ? 12 : 18);
    auto* list_column = new QVBoxLayout;
    list_column->addWidget(styled_label("✧  ДОСТУПНЫЕ МИРЫ", {}, "privateSection"));
    auto* body = new QWidget;
    auto* cards = new QVBoxLayout(body);
    cards->setContentsMargins(0, 4, 6, 8);
    cards->setSpacing(12);
    cards->setAlignment(Qt::AlignTop);
    // One card is made for each server of each project, in catalog order, all sharing the
    // presentation's picture loader.
    for (const app::Project& project : w.projects())
        for (const app::ServerProfile& server : project.servers) {
            ServerCard* card = server_card(w, *pictures_, server);
            card->setMinimumWidth(c ? 280 : 360);
            card->setMaximumWidth(640);
            card->configure_hover_expansion(190, 360);
            cards->addWidget(card);
        }
    // The card list and the details scroller split extra width 5 to 4, within each side's minimum
    // and maximum widths.
    list_column->addWidget(bare_scroll_area(body), 1);
    row->addLayout(list_column, 5);

    // Building the details panel also fills the details and catalog widgets of w.ui.
    QWidget* details = build_details(w);
    auto* details_scroll = bare_scroll_area(details);
    details_scroll->setMinimumWidth(c ? 340 : 410);
    details_scroll->setMaximumWidth(c ? 490 : 570);
    row->addWidget(details_scroll, 4);
    layout->addLayout(row, 1);
    return page;
}

QWidget* PrivateLook::build_details(Launcher& w) {
    const bool c = w.compact_ui();
    auto* panel = new QFrame;
    panel->setObjectName("detailsPanel");
    panel->setMinimumHeight(c ? 408 : 536);
    panel->setMinimumWidth(c ? 330 : 400);
    panel->setMaximumWidth(c ? 480 : 560);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(c ? QMargins(20, 18, 20, 18) : QMargins(28, 26, 28, 24));
    layout->setSpacing(c ? 7 : 12);
    layout->addWidget(styled_label("ВЫБРАННЫЙ МИР", {}, "privateSection"));
    // The title starts empty. Its Georgia size is 24 pixels when compact and 29 otherwise.
    w.ui.details_title = styled_label(
        "", QString("font-family: Georgia; font-size: %1px; font-weight: 650; color: #f4f7fc;").arg(c ? 24 : 29));
    w.ui.details_title->setWordWrap(true);
    layout->addWidget(w.ui.details_title);
    w.ui.details_status =
        styled_label("●  ПРОВЕРКА СЕРВЕРА", "color: #8da0b8; font-size: 11px; font-weight: 650; letter-spacing: 1px;");
    w.ui.details_status->setWordWrap(true);
    layout->addWidget(w.ui.details_status);

    auto* grid = new QGridLayout;
    grid->setSpacing(c ? 7 : 10);
    // The three plain boxes get a fresh "—" label each.
    ValueBox version = value_box("ВЕРСИЯ MINECRAFT", c);
    ValueBox loader = value_box("ЗАГРУЗЧИК", c);
    ValueBox players = value_box("ИГРОКИ ОНЛАЙН", c);
    // The client box keeps its own wrapping label, so it starts as "Готов к запуску" instead of
    // "—".
    auto* client = new QLabel("Готов к запуску");
    client->setWordWrap(true);
    ValueBox status = value_box("КЛИЕНТ", c, client);
    grid->addWidget(version.frame, 0, 0);
    grid->addWidget(loader.frame, 0, 1);
    grid->addWidget(players.frame, 1, 0);
    grid->addWidget(status.frame, 1, 1);
    layout->addLayout(grid);
    // The value labels are kept in w.ui so the window can update them when the selection changes.
    w.ui.details_version = version.value;
    w.ui.details_loader = loader.value;
    w.ui.details_players = players.value;
    w.ui.catalog_status = status.value;

    // The progress bar stays hidden and shows no text until something displays it.
    w.ui.catalog_progress = new QProgressBar;
    w.ui.catalog_progress->setTextVisible(false);
    w.ui.catalog_progress->hide();
    layout->addWidget(w.ui.catalog_progress);
    layout->addStretch(1);

    // The play button and the two secondary buttons share one height, 44 pixels when compact and
    // 52 otherwise.
    const int height = c ? 44 : 52;
    w.ui.catalog_play = new QPushButton("ИГРАТЬ");
    w.ui.catalog_play->setObjectName("playLarge");
    w.ui.catalog_play->setFixedHeight(height);
    w.ui.catalog_play->setIcon(korva_button_icon(4));
    w.ui.catalog_play->setIconSize(QSize(28, 28));
    QObject::connect(w.ui.catalog_play, &QPushButton::clicked, &w, [&w] { w.play(); });
    layout->addWidget(w.ui.catalog_play);
    auto* settings_button = secondary_button("Параметры запуска", height, korva_nav_icon(4));
    QObject::connect(settings_button, &QPushButton::clicked, &w, [&w] { w.settings(); });
    layout->addWidget(settings_button);
    auto* mods_button = secondary_button("Опциональные моды", height, korva_nav_icon(3));
    QObject::connect(mods_button, &QPushButton::clicked, &w, [&w] { w.optional_mods(); });
    layout->addWidget(mods_button);

    // The generic play, progress and status slots point at the catalog's own widgets. Code using
    // the generic names therefore drives the details panel.
    w.ui.play = w.ui.catalog_play;
    w.ui.progress = w.ui.catalog_progress;
    w.ui.status = w.ui.catalog_status;
    return panel;
}

// The footer holds three equally stretched columns: the version, the Java line (empty at first)
// and the build check line.
QWidget* PrivateLook::build_footer(Launcher& w) {
    auto* footer = new QFrame;
    footer->setObjectName("launcherFooter");
    footer->setFixedHeight(w.compact_ui() ? 50 : 62);
    auto* layout = new QHBoxLayout(footer);
    layout->setContentsMargins(20, 0, 16, 0);
    // The version comes from app::CURRENT_VERSION() and sits on a second line under the name.
    layout->addWidget(new QLabel("KORVA LAUNCHER\nv" + qs(app::CURRENT_VERSION()) + "  •  PUBLIC TEST"), 1);
    w.ui.footer_java = styled_label("", {}, "muted");
    w.ui.footer_java->setAlignment(Qt::AlignCenter);
    layout->addWidget(w.ui.footer_java, 1);
    w.ui.footer_build = styled_label("Сборка: не проверена", {}, "muted");
    w.ui.footer_build->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(w.ui.footer_build, 1);
    return footer;
}

// Returns false only before build has created the popup. Otherwise it fills in the popup, places
// it and shows it.
bool PrivateLook::open_profile_menu(Launcher& w) {
    if (!profile_popup_) return false;
    // When signed in, the popup reuses the icon of the title bar's profile button, if that button
    // exists, as its avatar.
    if (w.account_profile())
        profile_popup_->set_account(qs(w.account_profile()->minecraft_nick), qs(w.account_profile()->email),
                                    w.ui.profile ? w.ui.profile->icon() : QIcon());
    else
        profile_popup_->set_signed_out();
    // Showing or hiding rows changes the height, so the size is settled before the width is used
    // for placement.
    profile_popup_->adjustSize();
    if (w.ui.profile) {
        // The popup's right edge lines up with the profile button's and its top sits 8 pixels
        // below. For example, a button bottom-right at (1200, 80) with a 440-wide popup puts the
        // popup at (760, 88). Without a profile button the popup keeps its previous position.
        const QPoint bottom_right = w.ui.profile->mapToGlobal(QPoint(w.ui.profile->width(), w.ui.profile->height()));
        profile_popup_->move(bottom_right.x() - profile_popup_->width(), bottom_right.y() + 8);
    }
    profile_popup_->show();
    return true;
}

void PrivateLook::show_play_label(QPushButton& button, PlayLabel label) const {
    // Per label, in the order of PlayLabel: the text and the action icon.
    struct Look {
        const char* text;
        int icon;
    };
    static constexpr Look LOOKS[] = {{"ИГРАТЬ", 4},  {"ДОСТУП ЗАКРЫТ", 6}, {"СКОРО", 7},
                                     {"ЗАПУСК…", 0}, {"ОСТАНОВИТЬ", 7},    {"ОСТАНОВКА…", 0}};
    // The PlayLabel value indexes LOOKS directly, so the order of the enum and the order of the
    // table must match.
    const Look& look = LOOKS[static_cast<int>(label)];
    button.setText(look.text);
    button.setIcon(korva_button_icon(look.icon));
}

// This look changes only the tooltip; the button's icon and text are left alone.
void PrivateLook::show_maximized(QPushButton& button, bool maximized) const {
    button.setToolTip(maximized ? "Восстановить" : "Развернуть");
}

}  // namespace

// Returns a new PrivateLook whose loader and popup stay null until build is called.
std::unique_ptr<Presentation> private_presentation() {
    return std::make_unique<PrivateLook>();
}

}  // namespace korva::ui
