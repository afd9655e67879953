/*
 * Builds the parts both looks share: a world card wired to selection, the title bar wired into the
 * window's contract, and the column that stacks title bar, pages and footer. Each part writes the
 * widgets it makes into window.ui or window.server_cards().
 */
#include "ui/core/presentation.h"

#include <QPixmap>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "ui/core/launcher.h"
#include "ui/core/presentation_parts.h"
#include "ui/core/server_card.h"
#include "ui/core/title_bar.h"

namespace korva::ui {

ServerCard* server_card(Launcher& window, PictureLoader& pictures, const app::ServerProfile& world) {
    auto* card = new ServerCard(world, QPixmap());
    load_cover(pictures, card);
    // A later card for the same world id replaces the earlier one in the map.
    window.server_cards()[world.id] = card;
    QObject::connect(card, &QPushButton::clicked, &window,
                     [&window, chosen = &world] { window.select_server(chosen); });
    return card;
}

QWidget* attach_title_bar(Launcher& window, WindowTitleBar* title_bar) {
    window.ui.profile = title_bar->profile_button();
    window.ui.maximize_button = title_bar->maximize_button();
    QObject::connect(title_bar, &WindowTitleBar::catalog_requested, &window, [&window] { window.show_catalog(); });
    QObject::connect(title_bar, &WindowTitleBar::profile_requested, &window, [&window] { window.profile_menu(); });
    QObject::connect(title_bar, &WindowTitleBar::maximize_toggle_requested, &window,
                     [&window] { window.toggle_max(); });
    return title_bar;
}

QVBoxLayout* main_column(Launcher& window, WindowTitleBar* title_bar, QWidget* catalog, QWidget* footer) {
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(attach_title_bar(window, title_bar));
    // The page stack is created here, and the catalog is its first page, at index 0.
    window.ui.pages = new QStackedWidget;
    window.ui.catalog = catalog;
    window.ui.pages->addWidget(catalog);
    column->addWidget(window.ui.pages, 1);
    column->addWidget(footer);
    return column;
}

}  // namespace korva::ui
