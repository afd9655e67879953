/*
 * Runs the --core start. It checks the packaged version first, then creates the application,
 * handles the smoke test and start-up recovery, and looks for a launcher release behind a splash.
 * Only then does it build and show the window, confirm the update's health and offer the release
 * found.
 */
#include "entry/core_entry.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QPixmap>
#include <QUrl>
#include <QVBoxLayout>

#include <iostream>
#include <memory>

#include "app/config.h"
#include "app/resources.h"
#include "app/startup.h"
#include "core/environment.h"
#include "entry/app_identity.h"
#include "entry/startup_recovery.h"
#include "entry/update_switches.h"
#include "play/services.h"
#include "selfupdate/job.h"
#include "selfupdate/packaged.h"
#include "selfupdate/release.h"
#include "selfupdate/self_updater.h"
#include "ui/core/launcher.h"
#include "ui/core/prompter.h"
#include "ui/core/qt_text.h"
#include "ui/core/startup_splash.h"
#include "ui/core/update_dialog.h"

namespace korva::entry {

namespace {

int smoke_test() {
    QPixmap icon(ui::qs(app::resource(std::string(app::ICON_ASSET)).string()));
    // 2 is the exit code when the packaged icon cannot be loaded.
    if (icon.isNull()) return 2;
    QWidget panel;
    // The layout and labels are parented to panel and are destroyed with it.
    auto* column = new QVBoxLayout(&panel);
    column->addWidget(new QLabel("KORVA packaging smoke test", &panel));
    auto* picture = new QLabel(&panel);
    picture->setPixmap(icon);
    column->addWidget(picture);
    panel.show();
    QApplication::processEvents();
    panel.close();
    return 0;
}

// The release found at start, or nothing; the splash shows the look's steps.
std::optional<selfupdate::LauncherRelease> look_for_release() {
    ui::StartupSplash splash;
    std::optional<selfupdate::LauncherRelease> found;
    // Any non-empty value of KORVA_DISABLE_SELF_UPDATE skips both the startup update and the
    // release look.
    if (!core::env("KORVA_DISABLE_SELF_UPDATE").value_or("").empty()) {
        splash.close();
        return found;
    }
    splash.run([&found](const ui::StepReport& report) {
        // The update's steps are forwarded to the splash as progress, and the release is looked up
        // after that.
        selfupdate::try_startup_update([&report](const std::string& step, int done, int total) {
            report(QString::fromStdString(step), done, total);
        });
        found = selfupdate::startup_release();
    });
    splash.close();
    return found;
}

// The offer of the release found; true when the update job took over and this process ends.
bool offer_release(ui::Launcher& window, const selfupdate::LauncherRelease& release) {
    // Only a release with an envelope goes to the update dialog. Any other release only opens the
    // download page, and only if the user agrees.
    if (release.envelope) {
        ui::UpdateDialog dialog(&window, release);
        return window.prompter().run(dialog);
    }
    if (window.prompter().confirm(&window, "Обновление KORVA Launcher",
                                  "Доступна версия " + ui::qs(release.version) +
                                      ".\nУстановка выполняется вручную. Открыть официальный сайт?",
                                  "Да", "Нет"))
        QDesktopServices::openUrl(QUrl(ui::qs(selfupdate::download_page())));
    return false;
}

}  // namespace

int core_main(int argc, char** argv) {
    app::fix_core_environment();
    const std::vector<std::string> arguments(argv, argv + argc);
    try {
        (void)app::CURRENT_VERSION();
    } catch (const std::exception& e) {
        std::cerr << "KORVA Launcher: " << e.what() << std::endl;
        return 1;
    }
    // The application id is set before the QApplication exists.
    set_windows_app_id();
    QApplication application(argc, argv);
    set_application_identity(true);
    // The smoke test returns before recovery and any network look.
    if (std::find(arguments.begin(), arguments.end(), "--smoke-test") != arguments.end()) return smoke_test();
    if (std::optional<int> end = recover_at_start(arguments, ui::qt_prompter())) return *end;

    // The release is found before the window is built, so the splash ends before the window shows.
    const std::optional<selfupdate::LauncherRelease> release = look_for_release();
    std::unique_ptr<ui::Launcher> window;
    try {
        window = std::make_unique<ui::Launcher>(play::default_services());
        window->initialize();
    } catch (const std::exception& e) {
        std::cerr << "KORVA Launcher: " << e.what() << std::endl;
        return 1;
    }
    window->show();
    // Health is confirmed only after the window has been built and shown.
    if (std::optional<int> end = confirm_update_health(arguments)) return *end;
    if (release && offer_release(*window, *release)) return 0;
    return QApplication::exec();
}

}  // namespace korva::entry
