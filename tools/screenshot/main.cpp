// Renders the launcher's main window to a PNG without a display, so a person can look at it.
// Usage: korva-screenshot [--core | --core-library | --plain] <out.png> [width height]   (1600 × 1000 by default)
//        korva-screenshot --window <folder>
//        korva-screenshot --pages <folder>
//        korva-screenshot --widgets <folder>
// Renders the platform window the launcher opens; --core the core window's private look (with
// --core-library on its library of sample instances), --plain its plain one. --window renders
// the platform window on each of its pages into <folder>.
// --pages renders the platform window's pages in each of their states into <folder>, at
// 1366 × 768 and 1920 × 1080; --widgets its rail, title bars, status bar and world background,
// and the core way in's splash and update dialog.
// Runs against the app data directory of the current environment (set HOME/XDG_DATA_HOME to
// a scratch folder to keep real settings out of it). Nothing is asked of the network: the
// account reads as signed out and no server is pinged.

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QPixmap>
#include <QTimer>

#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/catalog.h"
#include "app/config.h"
#include "app/startup.h"
#include "play/services.h"
#include "ui/core/launcher.h"
#include "ui/core/picture_loader.h"
#include "ui/pages/instance_samples.h"
#include "ui/platform/page_previews.h"
#include "ui/platform/platform_launcher.h"
#include "ui/platform/platform_style.h"
#include "update_widgets.h"
#include "widgets.h"

namespace {

int render_pages(int argc, char** argv, const char* folder) {
    QApplication app(argc, argv);
    try {
        QDir().mkpath(QString::fromLocal8Bit(folder));
        for (const QString& file : korva::ui::platform::render_page_previews(
                 QString::fromLocal8Bit(folder), korva::ui::platform::platform_style_sheet()))
            std::cout << file.toStdString() << "\n";
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
        return 1;
    }
    return 0;
}

// Lets the first queued answers (account, installed build, delivery states) and the decoded
// pictures arrive before a picture is taken.
void settle(QWidget& window) {
    auto pictures_pending = [&window] {
        for (const auto* loader : window.findChildren<korva::ui::PictureLoader*>())
            if (loader->pending() > 0) return true;
        return false;
    };
    for (int i = 0; i < 20 || (pictures_pending() && i < 400); ++i) {
        QEventLoop pause;
        QTimer::singleShot(25, &pause, &QEventLoop::quit);
        pause.exec();
    }
}

int render_window_pages(int argc, char** argv, const QString& folder) {
    QApplication app(argc, argv);
    QDir().mkpath(folder);
    korva::ui::platform::PlatformLauncher window(korva::play::offline_services());
    window.initialize();
    window.setMinimumSize(0, 0);
    window.resize(1366, 768);
    window.show();
    const auto shoot = [&](const QString& name) {
        settle(window);
        const QString file = folder + "/window-" + name + ".png";
        if (!window.grab().save(file)) throw std::runtime_error("cannot save " + file.toStdString());
        std::cout << file.toStdString() << "\n";
    };
    try {
        shoot(window.current_page());  // the welcome page on a first start
        window.show_catalog();
        shoot("home");
        window.navigate("worlds", "KORVA / МИРЫ");
        shoot("worlds");
        window.show_server(window.current_server());
        shoot("world");
        window.settings();
        shoot("settings");
        window.navigate("downloads", "KORVA / ЗАГРУЗКИ");
        shoot("downloads");
        window.show_instances();
        shoot("library");
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::string(argv[1]) == "--pages") {
        if (argc < 3) {
            std::cerr << "usage: korva-screenshot --pages <folder>\n";
            return 2;
        }
        qputenv("QT_QPA_PLATFORM", "offscreen");
        korva::app::choose_media_backend();
        return render_pages(argc, argv, argv[2]);
    }
    if (argc == 3 && std::string(argv[1]) == "--widgets") {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        korva::app::choose_media_backend();
        QApplication app(argc, argv);
        const QString folder = QString::fromLocal8Bit(argv[2]);
        const int failures =
            korva::tools::render_platform_widgets(folder) + korva::tools::render_update_widgets(folder);
        return failures == 0 ? 0 : 1;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    korva::app::fix_primary_environment();
    korva::app::migrate_private_config(korva::app::config_file(), korva::app::official_world_ids());
    if (argc == 3 && std::string(argv[1]) == "--window")
        return render_window_pages(argc, argv, QString::fromLocal8Bit(argv[2]));
    const bool plain = argc >= 2 && std::string(argv[1]) == "--plain";
    const bool library = argc >= 2 && std::string(argv[1]) == "--core-library";
    const bool core = plain || library || (argc >= 2 && std::string(argv[1]) == "--core");
    if (core) {
        --argc;
        ++argv;
    }
    if (argc < 2) {
        std::cerr << "usage: korva-screenshot [--core | --core-library | --plain] <out.png> [width height]\n";
        return 2;
    }
    if (plain) qputenv("KORVA_PRIVATE_UI", "0");
    QApplication app(argc, argv);
    std::unique_ptr<korva::ui::Launcher> window =
        core ? std::make_unique<korva::ui::Launcher>(korva::play::offline_services())
             : std::make_unique<korva::ui::platform::PlatformLauncher>(korva::play::offline_services());
    window->initialize();
    if (library && window->instance_service()) {
        korva::ui::pages::write_sample_instances(*window->instance_service());
        window->show_instances();
    }
    const int width = argc >= 4 ? std::atoi(argv[2]) : 1600;
    const int height = argc >= 4 ? std::atoi(argv[3]) : 1000;
    window->setMinimumSize(0, 0);
    window->resize(width, height);
    window->show();
    settle(*window);
    if (!window->grab().save(QString::fromLocal8Bit(argv[1]))) {
        std::cerr << "cannot save " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
