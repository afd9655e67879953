// The window's own plain presentation: a title bar over the world list and a details panel
// with the play button, and a footer. It creates every widget of the presentation contract.

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/resources.h"
#include "ui/core/drop_shadow.h"
#include "ui/core/launcher.h"
#include "ui/core/picture_loader.h"
#include "ui/core/presentation_parts.h"
#include "ui/core/qt_text.h"
#include "ui/core/server_card.h"
#include "ui/core/style.h"
#include "ui/core/title_bar.h"

namespace korva::ui {

namespace {

// The large play button's corners, as its look draws them.
constexpr qreal PLAY_BUTTON_RADIUS = 12;

}  // namespace

void Launcher::build() {
    if (private_ui_) {
        build_private();
        return;
    }
    build_plain();
}

PictureLoader& Launcher::pictures() {
    if (!pictures_) pictures_ = new PictureLoader(this);
    return *pictures_;
}

ServerCard* Launcher::world_card(const app::ServerProfile& world) {
    auto* card = new ServerCard(world, QPixmap());
    load_cover(pictures(), card);
    server_cards_[world.id] = card;
    connect(card, &QPushButton::clicked, this, [this, chosen = &world] { select_server(chosen); });
    return card;
}

QWidget* Launcher::attach_title_bar(WindowTitleBar* title_bar) {
    ui.profile = title_bar->profile_button();
    ui.maximize_button = title_bar->maximize_button();
    connect(title_bar, &WindowTitleBar::catalog_requested, this, [this] { show_catalog(); });
    connect(title_bar, &WindowTitleBar::profile_requested, this, [this] { profile_menu(); });
    connect(title_bar, &WindowTitleBar::maximize_toggle_requested, this, [this] { toggle_max(); });
    return title_bar;
}

void Launcher::build_plain() {
    auto* root = new QWidget;
    auto* column = new QVBoxLayout(root);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    column->addWidget(attach_title_bar(new TitleBar(this)));

    ui.pages = new QStackedWidget;
    ui.catalog = build_catalog_page();
    ui.pages->addWidget(ui.catalog);
    column->addWidget(ui.pages, 1);
    column->addWidget(build_footer());
    setCentralWidget(root);

    // The first world is the current one from the start; none means the catalog has no world.
    if (!current_server_) {
        ui.details_title->setText("Нет доступных миров");
        ui.details_status->setText("СЕРВЕРЫ НЕ НАСТРОЕНЫ");
        ui.play->setEnabled(false);
    } else {
        select_server(current_server_);
    }
}

QWidget* Launcher::build_catalog_page() {
    auto* page = new QWidget;
    page->setObjectName("catalogPage");
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(48, 36, 48, 0);
    layout->setSpacing(14);
    layout->addWidget(styled_label("Выберите мир", "font-size: 34px; font-weight: bold;"));
    auto* subtitle = new QLabel("Каждый мир — отдельная версия, сборка и приключение");
    subtitle->setObjectName("muted");
    layout->addWidget(subtitle);

    auto* row = new QHBoxLayout;
    row->setSpacing(40);
    auto* list_column = new QVBoxLayout;
    auto* list_caption = styled_label("ДОСТУПНЫЕ МИРЫ",
                                      "color: #7185a3; font-size: 10px; font-weight: 600; "
                                      "letter-spacing: 2px; margin-top: 18px;");
    list_column->addWidget(list_caption);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget;
    body->setObjectName("catalogBody");
    auto* cards = new QVBoxLayout(body);
    cards->setContentsMargins(0, 8, 8, 16);
    cards->setSpacing(20);
    cards->setAlignment(Qt::AlignTop);
    bool any_world = false;
    for (const app::Project& project : projects())
        for (const app::ServerProfile& server : project.servers) {
            cards->addWidget(world_card(server));
            any_world = true;
        }
    if (!any_world) {
        cards->addWidget(new QLabel("Нет доступных миров"));
        cards->addWidget(new QLabel(""));
        cards->addWidget(new QLabel("Сейчас нет доступных серверов. Попробуйте проверить обновления позже."));
    }
    scroll->setWidget(body);
    list_column->addWidget(scroll, 1);
    row->addLayout(list_column, 5);
    auto* details_column = new QVBoxLayout;
    details_column->addWidget(build_details_panel());
    details_column->addStretch(1);
    row->addLayout(details_column, 4);
    layout->addLayout(row, 1);
    return page;
}

QWidget* Launcher::build_details_panel() {
    auto* panel = new QFrame;
    panel->setObjectName("detailsPanel");
    panel->setMinimumWidth(320);
    panel->setMaximumWidth(472);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(30, 26, 30, 24);
    layout->setSpacing(12);
    layout->addWidget(
        styled_label("ВЫБРАННЫЙ МИР", "color: #64748b; font-size: 11px; font-weight: bold; letter-spacing: 2px;"));
    ui.details_title = styled_label("", "font-size: 28px; font-weight: 750;");
    layout->addWidget(ui.details_title);
    ui.details_status = new QLabel("●  ПРОВЕРКА СЕРВЕРА");
    layout->addWidget(ui.details_status);
    auto* values = new QHBoxLayout;
    ValueBox version = value_box("MINECRAFT", compact_ui_);
    ValueBox loader = value_box("ЗАГРУЗЧИК", compact_ui_);
    values->addWidget(version.frame);
    values->addWidget(loader.frame);
    ui.details_version = version.value;
    ui.details_loader = loader.value;
    layout->addLayout(values);
    auto* players_caption = new QLabel("Игроки");
    players_caption->setObjectName("muted");
    layout->addWidget(players_caption);
    ui.details_players = styled_label("—", "font-size: 20px; font-weight: bold;");
    layout->addWidget(ui.details_players);
    ui.catalog_status = new QLabel("Клиент готов");
    ui.catalog_status->setObjectName("muted");
    ui.catalog_status->setWordWrap(true);
    layout->addWidget(ui.catalog_status);
    ui.catalog_progress = new QProgressBar;
    ui.catalog_progress->setTextVisible(false);
    ui.catalog_progress->hide();
    layout->addWidget(ui.catalog_progress);
    ui.catalog_play = new QPushButton("▶  ИГРАТЬ");
    ui.catalog_play->setObjectName("playLarge");
    ui.catalog_play->setFixedHeight(58);
    new DropShadow(ui.catalog_play, {24, {0, 8}, QColor(37, 99, 235, 36)}, PLAY_BUTTON_RADIUS);
    connect(ui.catalog_play, &QPushButton::clicked, this, [this] { play(); });
    layout->addWidget(ui.catalog_play);
    auto* settings_button = secondary_button("Параметры запуска", 42);
    connect(settings_button, &QPushButton::clicked, this, [this] { settings(); });
    layout->addWidget(settings_button);

    ui.play = ui.catalog_play;
    ui.progress = ui.catalog_progress;
    ui.status = ui.catalog_status;
    return panel;
}

QWidget* Launcher::build_footer() {
    auto* footer = new QFrame;
    footer->setObjectName("launcherFooter");
    footer->setFixedHeight(52);
    auto* layout = new QHBoxLayout(footer);
    auto* version = new QLabel("KORVA Launcher  •  v" + qs(app::CURRENT_VERSION()));
    ui.footer_java = new QLabel("");
    ui.footer_java->setObjectName("muted");
    ui.footer_java->setAlignment(Qt::AlignCenter);
    ui.footer_build = new QLabel("Сборка: не проверена");
    ui.footer_build->setObjectName("muted");
    ui.footer_build->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(version, 1);
    layout->addWidget(ui.footer_java, 1);
    layout->addWidget(ui.footer_build, 1);
    return footer;
}

void Launcher::style() {
    setStyleSheet(private_look_ ? private_style_sheet() : plain_style_sheet());
}

}  // namespace korva::ui
