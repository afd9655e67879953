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

#include "app/resources.h"
#include "ui/core/icons.h"
#include "ui/core/launcher.h"
#include "ui/core/picture_loader.h"
#include "ui/core/presentation_parts.h"
#include "ui/core/private_widgets.h"
#include "ui/core/prompter.h"
#include "ui/core/qt_text.h"
#include "ui/core/server_card.h"

namespace korva::ui {

namespace {

// Room a community button keeps around its name, in letters.
constexpr int COMMUNITY_BUTTON_PADDING = 3;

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

}  // namespace

void Launcher::build_private() {
    private_look_ = true;
    auto* background = new PrivateBackground(QPixmap());
    pictures().load(qs(app::resource("korva-private-background.png").string()),
                    [background = QPointer<PrivateBackground>(background)](const QImage& picture) {
                        if (background) background->set_picture(QPixmap::fromImage(picture));
                    });
    auto* row = new QHBoxLayout(background);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(build_private_sidebar());

    auto* main_column = new QVBoxLayout;
    main_column->setContentsMargins(0, 0, 0, 0);
    main_column->setSpacing(0);
    main_column->addWidget(attach_title_bar(new PrivateTitleBar(this)));
    ui.pages = new QStackedWidget;
    ui.catalog = build_private_catalog_page();
    ui.pages->addWidget(ui.catalog);
    main_column->addWidget(ui.pages, 1);
    main_column->addWidget(build_private_footer());
    row->addLayout(main_column, 1);
    setCentralWidget(background);

    profile_popup_ = new ProfilePopup(this);
    connect(profile_popup_, &ProfilePopup::open_profile, this, [this] { open_web_profile(); });
    connect(profile_popup_, &ProfilePopup::sign_out, this, [this] { logout_account(); });
    connect(profile_popup_, &ProfilePopup::sign_in, this, [this] { login_account(); });
    connect(profile_popup_, &ProfilePopup::settings, this, [this] { settings(); });
    connect(profile_popup_, &ProfilePopup::repair, this, [this] { repair_pack(); });
    connect(profile_popup_, &ProfilePopup::open_folder, this, [this] { open_folder(); });

    if (current_server_) select_server(current_server_);
}

QWidget* Launcher::build_private_sidebar() {
    auto* sidebar = new QFrame;
    sidebar->setObjectName("privateSidebar");
    sidebar->setFixedWidth(compact_ui_ ? 210 : 250);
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
    struct Entry {
        const char* text;
        int icon;
        std::function<void()> action;
    };
    const Entry entries[] = {
        {"Главная", 0, [this] { show_catalog(); }},
        {"Миры", 1, [this] { show_catalog(); }},
        {"Сборки", 3, [this] { ui.instances_page ? show_instances() : show_section_notice("Сборки"); }},
        {"Новости", 2, [this] { show_section_notice("Новости"); }},
        {"Моды", 3, [this] { show_section_notice("Моды"); }},
        {"Настройки", 4, [this] { settings(); }},
        {"Профиль", 5, [this] { profile_menu(); }},
    };
    bool first = true;
    for (const Entry& entry : entries) {
        auto* button = new NavButton(entry.text, korva_nav_icon(entry.icon), first);
        first = false;
        connect(button, &QPushButton::clicked, this, entry.action);
        layout->addWidget(button);
    }
    layout->addStretch(1);
    layout->addWidget(styled_label("СООБЩЕСТВО", {}, "privateSection"));
    auto* community = new QHBoxLayout;
    community->setSpacing(7);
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

void Launcher::show_section_notice(const QString& section) {
    prompter().message(this, MessageKind::information, "KORVA Launcher",
                       "Раздел «" + section + "» пока готовится для приватной версии.");
}

QWidget* Launcher::build_private_catalog_page() {
    const bool c = compact_ui_;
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
    for (const app::Project& project : projects())
        for (const app::ServerProfile& server : project.servers) {
            ServerCard* card = world_card(server);
            card->setMinimumWidth(c ? 280 : 360);
            card->setMaximumWidth(640);
            card->configure_hover_expansion(190, 360);
            cards->addWidget(card);
        }
    list_column->addWidget(bare_scroll_area(body), 1);
    row->addLayout(list_column, 5);

    QWidget* details = build_private_details();
    auto* details_scroll = bare_scroll_area(details);
    details_scroll->setMinimumWidth(c ? 340 : 410);
    details_scroll->setMaximumWidth(c ? 490 : 570);
    row->addWidget(details_scroll, 4);
    layout->addLayout(row, 1);
    return page;
}

QWidget* Launcher::build_private_details() {
    const bool c = compact_ui_;
    auto* panel = new QFrame;
    panel->setObjectName("detailsPanel");
    panel->setMinimumHeight(c ? 408 : 536);
    panel->setMinimumWidth(c ? 330 : 400);
    panel->setMaximumWidth(c ? 480 : 560);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(c ? QMargins(20, 18, 20, 18) : QMargins(28, 26, 28, 24));
    layout->setSpacing(c ? 7 : 12);
    layout->addWidget(styled_label("ВЫБРАННЫЙ МИР", {}, "privateSection"));
    ui.details_title = styled_label(
        "", QString("font-family: Georgia; font-size: %1px; font-weight: 650; color: #f4f7fc;").arg(c ? 24 : 29));
    ui.details_title->setWordWrap(true);
    layout->addWidget(ui.details_title);
    ui.details_status =
        styled_label("●  ПРОВЕРКА СЕРВЕРА", "color: #8da0b8; font-size: 11px; font-weight: 650; letter-spacing: 1px;");
    ui.details_status->setWordWrap(true);
    layout->addWidget(ui.details_status);

    auto* grid = new QGridLayout;
    grid->setSpacing(c ? 7 : 10);
    ValueBox version = value_box("ВЕРСИЯ MINECRAFT", c);
    ValueBox loader = value_box("ЗАГРУЗЧИК", c);
    ValueBox players = value_box("ИГРОКИ ОНЛАЙН", c);
    auto* client = new QLabel("Готов к запуску");
    client->setWordWrap(true);
    ValueBox status = value_box("КЛИЕНТ", c, client);
    grid->addWidget(version.frame, 0, 0);
    grid->addWidget(loader.frame, 0, 1);
    grid->addWidget(players.frame, 1, 0);
    grid->addWidget(status.frame, 1, 1);
    layout->addLayout(grid);
    ui.details_version = version.value;
    ui.details_loader = loader.value;
    ui.details_players = players.value;
    ui.catalog_status = status.value;

    ui.catalog_progress = new QProgressBar;
    ui.catalog_progress->setTextVisible(false);
    ui.catalog_progress->hide();
    layout->addWidget(ui.catalog_progress);
    layout->addStretch(1);

    const int height = c ? 44 : 52;
    ui.catalog_play = new QPushButton("ИГРАТЬ");
    ui.catalog_play->setObjectName("playLarge");
    ui.catalog_play->setFixedHeight(height);
    ui.catalog_play->setIcon(korva_button_icon(4));
    ui.catalog_play->setIconSize(QSize(28, 28));
    connect(ui.catalog_play, &QPushButton::clicked, this, [this] { play(); });
    layout->addWidget(ui.catalog_play);
    auto* settings_button = secondary_button("Параметры запуска", height, korva_nav_icon(4));
    connect(settings_button, &QPushButton::clicked, this, [this] { settings(); });
    layout->addWidget(settings_button);
    auto* mods_button = secondary_button("Опциональные моды", height, korva_nav_icon(3));
    connect(mods_button, &QPushButton::clicked, this, [this] { optional_mods(); });
    layout->addWidget(mods_button);

    ui.play = ui.catalog_play;
    ui.progress = ui.catalog_progress;
    ui.status = ui.catalog_status;
    return panel;
}

QWidget* Launcher::build_private_footer() {
    auto* footer = new QFrame;
    footer->setObjectName("launcherFooter");
    footer->setFixedHeight(compact_ui_ ? 50 : 62);
    auto* layout = new QHBoxLayout(footer);
    layout->setContentsMargins(20, 0, 16, 0);
    layout->addWidget(new QLabel("KORVA LAUNCHER\nv" + qs(app::CURRENT_VERSION()) + "  •  PUBLIC TEST"), 1);
    ui.footer_java = styled_label("", {}, "muted");
    ui.footer_java->setAlignment(Qt::AlignCenter);
    layout->addWidget(ui.footer_java, 1);
    ui.footer_build = styled_label("Сборка: не проверена", {}, "muted");
    ui.footer_build->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(ui.footer_build, 1);
    return footer;
}

void Launcher::show_profile_popup() {
    if (account_profile_)
        profile_popup_->set_account(qs(account_profile_->minecraft_nick), qs(account_profile_->email),
                                    ui.profile ? ui.profile->icon() : QIcon());
    else
        profile_popup_->set_signed_out();
    profile_popup_->adjustSize();
    if (ui.profile) {
        const QPoint bottom_right = ui.profile->mapToGlobal(QPoint(ui.profile->width(), ui.profile->height()));
        profile_popup_->move(bottom_right.x() - profile_popup_->width(), bottom_right.y() + 8);
    }
    profile_popup_->show();
}

}  // namespace korva::ui
