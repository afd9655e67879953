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
#include "ui/core/presentation.h"
#include "ui/core/presentation_parts.h"
#include "ui/core/qt_text.h"
#include "ui/core/server_card.h"
#include "ui/core/style.h"
#include "ui/core/title_bar.h"

namespace korva::ui {

namespace {

// The large play button's corners, as its look draws them.
constexpr qreal PLAY_BUTTON_RADIUS = 12;

// The plain look fills the window's widget contract; its only state is the picture loader that
// build creates.
class PlainLook final : public Presentation {
public:
    void build(Launcher& window) override;
    QString style_sheet() const override { return plain_style_sheet(); }
    void show_play_label(QPushButton& button, PlayLabel label) const override;
    void show_maximized(QPushButton& button, bool maximized) const override;

private:
    QWidget* build_catalog_page(Launcher& w);
    QWidget* build_details_panel(Launcher& w);
    QWidget* build_footer(Launcher& w);

    // Null until build runs; build_catalog_page dereferences it, so build must create it before
    // the catalog is built.
    PictureLoader* pictures_ = nullptr;
};

void PlainLook::build(Launcher& w) {
    // Parented to the window, so the window deletes it. Because the window is not yet on screen
    // here, decoding waits for its first exposure.
    pictures_ = new PictureLoader(&w);

    auto* root = new QWidget;
    // The catalog page is built before main_column runs. Its details panel fills w.ui.details_*
    // and w.ui.play, which the code below reads.
    QWidget* catalog = build_catalog_page(w);
    root->setLayout(main_column(w, new TitleBar(&w), catalog, build_footer(w)));
    w.setCentralWidget(root);

    // The first world is the current one from the start; none means the catalog has no world.
    if (!w.current_server()) {
        // With no current world, the details panel shows a placeholder and the play button is
        // disabled; otherwise the current world goes to select_server.
        w.ui.details_title->setText("Нет доступных миров");
        w.ui.details_status->setText("СЕРВЕРЫ НЕ НАСТРОЕНЫ");
        w.ui.play->setEnabled(false);
    } else {
        w.select_server(w.current_server());
    }
}

// A heading over a row that splits the world list and the details panel.
QWidget* PlainLook::build_catalog_page(Launcher& w) {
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
    // widgetResizable lets the card column take the scroll area's width; with the horizontal bar
    // off, only vertical scrolling remains.
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget;
    body->setObjectName("catalogBody");
    auto* cards = new QVBoxLayout(body);
    cards->setContentsMargins(0, 8, 8, 16);
    cards->setSpacing(20);
    // Keeps a short list of cards at the top instead of spreading them over the height.
    cards->setAlignment(Qt::AlignTop);
    bool any_world = false;
    // One card for each server of each project, in catalog order; any_world records whether at
    // least one card was added.
    for (const app::Project& project : w.projects())
        for (const app::ServerProfile& server : project.servers) {
            // server_card also registers the card in w.server_cards() and starts its cover through
            // pictures_.
            cards->addWidget(server_card(w, *pictures_, server));
            any_world = true;
        }
    // An empty catalog gets three labels instead of cards; the middle, empty one only adds a gap.
    if (!any_world) {
        cards->addWidget(new QLabel("Нет доступных миров"));
        cards->addWidget(new QLabel(""));
        cards->addWidget(new QLabel("Сейчас нет доступных серверов. Попробуйте проверить обновления позже."));
    }
    scroll->setWidget(body);
    list_column->addWidget(scroll, 1);
    // Stretch factors 5 and 4 split extra width: 900 px extra gives about 500 to the list and 400
    // to the details. The panel's 472 px maximum caps its share.
    row->addLayout(list_column, 5);
    auto* details_column = new QVBoxLayout;
    details_column->addWidget(build_details_panel(w));
    // The trailing stretch keeps the panel at its natural height at the top of its column.
    details_column->addStretch(1);
    row->addLayout(details_column, 4);
    layout->addLayout(row, 1);
    return page;
}

QWidget* PlainLook::build_details_panel(Launcher& w) {
    auto* panel = new QFrame;
    panel->setObjectName("detailsPanel");
    // Width is held between 320 and 472 px whatever the row offers.
    panel->setMinimumWidth(320);
    panel->setMaximumWidth(472);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(30, 26, 30, 24);
    layout->setSpacing(12);
    layout->addWidget(
        styled_label("ВЫБРАННЫЙ МИР", "color: #64748b; font-size: 11px; font-weight: bold; letter-spacing: 2px;"));
    w.ui.details_title = styled_label("", "font-size: 28px; font-weight: 750;");
    layout->addWidget(w.ui.details_title);
    // Initial text, shown until a world is selected.
    w.ui.details_status = new QLabel("●  ПРОВЕРКА СЕРВЕРА");
    layout->addWidget(w.ui.details_status);
    auto* values = new QHBoxLayout;
    // Each value box gives a frame for the layout and a value label, which goes into the contract
    // for the play flow to fill.
    ValueBox version = value_box("MINECRAFT", w.compact_ui());
    ValueBox loader = value_box("ЗАГРУЗЧИК", w.compact_ui());
    values->addWidget(version.frame);
    values->addWidget(loader.frame);
    w.ui.details_version = version.value;
    w.ui.details_loader = loader.value;
    layout->addLayout(values);
    auto* players_caption = new QLabel("Игроки");
    players_caption->setObjectName("muted");
    layout->addWidget(players_caption);
    w.ui.details_players = styled_label("—", "font-size: 20px; font-weight: bold;");
    layout->addWidget(w.ui.details_players);
    w.ui.catalog_status = new QLabel("Клиент готов");
    w.ui.catalog_status->setObjectName("muted");
    w.ui.catalog_status->setWordWrap(true);
    layout->addWidget(w.ui.catalog_status);
    w.ui.catalog_progress = new QProgressBar;
    w.ui.catalog_progress->setTextVisible(false);
    w.ui.catalog_progress->hide();
    layout->addWidget(w.ui.catalog_progress);
    w.ui.catalog_play = new QPushButton("▶  ИГРАТЬ");
    w.ui.catalog_play->setObjectName("playLarge");
    w.ui.catalog_play->setFixedHeight(58);
    // The shadow is given PLAY_BUTTON_RADIUS so it follows the button's rounded corners.
    new DropShadow(w.ui.catalog_play, {24, {0, 8}, QColor(37, 99, 235, 36)}, PLAY_BUTTON_RADIUS);
    QObject::connect(w.ui.catalog_play, &QPushButton::clicked, &w, [&w] { w.play(); });
    layout->addWidget(w.ui.catalog_play);
    auto* settings_button = secondary_button("Параметры запуска", 42);
    QObject::connect(settings_button, &QPushButton::clicked, &w, [&w] { w.settings(); });
    layout->addWidget(settings_button);

    // The plain look has a single play button, progress bar and status label, so the general
    // contract fields point at the catalog ones.
    w.ui.play = w.ui.catalog_play;
    w.ui.progress = w.ui.catalog_progress;
    w.ui.status = w.ui.catalog_status;
    return panel;
}

// Three labels with equal stretch: version on the left, Java centred and starting empty, build
// state on the right.
QWidget* PlainLook::build_footer(Launcher& w) {
    auto* footer = new QFrame;
    footer->setObjectName("launcherFooter");
    footer->setFixedHeight(52);
    auto* layout = new QHBoxLayout(footer);
    auto* version = new QLabel("KORVA Launcher  •  v" + qs(app::CURRENT_VERSION()));
    w.ui.footer_java = new QLabel("");
    w.ui.footer_java->setObjectName("muted");
    w.ui.footer_java->setAlignment(Qt::AlignCenter);
    w.ui.footer_build = new QLabel("Сборка: не проверена");
    w.ui.footer_build->setObjectName("muted");
    w.ui.footer_build->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(version, 1);
    layout->addWidget(w.ui.footer_java, 1);
    layout->addWidget(w.ui.footer_build, 1);
    return footer;
}

void PlainLook::show_play_label(QPushButton& button, PlayLabel label) const {
    // Indexed by the enum's integer value, so the order of these six texts has to follow the order
    // of the PlayLabel enumerators.
    static constexpr const char* TEXTS[] = {"▶  ИГРАТЬ", "ДОСТУП ЗАКРЫТ", "СКОРО",
                                            "ЗАПУСК…",   "■  ОСТАНОВИТЬ", "ОСТАНОВКА…"};
    button.setText(TEXTS[static_cast<int>(label)]);
}

void PlainLook::show_maximized(QPushButton& button, bool maximized) const {
    // A maximised window shows the restore glyph and tooltip; otherwise it shows the maximise
    // ones.
    button.setText(maximized ? "❐" : "□");
    button.setToolTip(maximized ? "Восстановить" : "Развернуть");
}

}  // namespace

std::unique_ptr<Presentation> plain_presentation() {
    return std::make_unique<PlainLook>();
}

}  // namespace korva::ui
