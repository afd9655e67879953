/*
 * Runs the primary start. It reads the packaged version, migrates the configuration, creates or
 * reuses the application, recovers an interrupted update and builds the platform window. Then it
 * either ends the smoke test or confirms update health and enters the event loop.
 */
#include "entry/primary_entry.h"

#include <QApplication>

#include <cstring>
#include <iostream>
#include <memory>

#include "app/catalog.h"
#include "app/config.h"
#include "app/resources.h"
#include "app/startup.h"
#include "entry/app_identity.h"
#include "entry/startup_recovery.h"
#include "entry/update_switches.h"
#include "play/services.h"
#include "ui/core/prompter.h"
#include "ui/platform/platform_launcher.h"

namespace korva::entry {

namespace {

// Matches whole arguments only, and skips argv[0].
bool has_argument(int argc, char** argv, const char* wanted) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], wanted) == 0) return true;
    return false;
}

}  // namespace

int primary_main(int argc, char** argv) {
    app::fix_primary_environment();
    try {
        // The packaged release data is read first, so a broken package stops with its own
        // message instead of failing somewhere later.
        (void)app::CURRENT_VERSION();
        app::migrate_private_config(app::config_file(), app::official_world_ids());
    } catch (const std::exception& e) {
        std::cerr << "KORVA Launcher: " << e.what() << std::endl;
        return 1;
    }
    set_windows_app_id();

    std::unique_ptr<QApplication> owned;
    // An existing QApplication is reused; one created here is destroyed when this function
    // returns.
    if (!QApplication::instance()) owned = std::make_unique<QApplication>(argc, argv);
    set_application_identity(false);
    const std::vector<std::string> arguments(argv, argv + argc);
    const bool smoke_test = has_argument(argc, argv, "--smoke-test");
    // The smoke test skips recovery, so a pending update never interferes with it.
    if (!smoke_test)
        if (std::optional<int> end = recover_at_start(arguments, ui::qt_prompter())) return *end;

    std::unique_ptr<ui::platform::PlatformLauncher> window;
    try {
        // The smoke test starts the window without reaching any network service.
        window = std::make_unique<ui::platform::PlatformLauncher>(smoke_test ? play::offline_services()
                                                                             : play::default_services());
        window->initialize();
    } catch (const std::exception& e) {
        std::cerr << "KORVA Launcher: " << e.what() << std::endl;
        return 1;
    }
    window->show();
    if (smoke_test) {
        // Events are processed once so the window is actually drawn before it closes.
        QApplication::processEvents();
        window->close();
        return 0;
    }
    if (std::optional<int> end = confirm_update_health(arguments)) return *end;
    return QApplication::exec();
}

}  // namespace korva::entry
