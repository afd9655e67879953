// Renders the launcher's main window to a PNG without a display, so a person can look at it.
// Usage: korva-screenshot <out.png> [width height]
// Runs against the app data directory of the current environment (set HOME/XDG_DATA_HOME to
// a scratch folder to keep real settings out of it).

#include <QApplication>
#include <QPixmap>

#include <iostream>

#include "app/catalog.h"
#include "app/config.h"
#include "app/startup.h"
#include "ui/core/catalog_window.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: korva-screenshot <out.png> [width height]\n";
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    korva::app::fix_primary_environment();
    korva::app::migrate_private_config(korva::app::config_file(), korva::app::official_world_ids());
    QApplication app(argc, argv);
    korva::ui::core::CatalogWindow window;
    if (argc >= 4) window.resize(std::atoi(argv[2]), std::atoi(argv[3]));
    window.show();
    QApplication::processEvents();
    if (!window.grab().save(QString::fromLocal8Bit(argv[1]))) {
        std::cerr << "cannot save " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
