// The update dialog's actions over the launcher's own updater.

#include <QApplication>
#include <QDesktopServices>
#include <QUrl>

#include "selfupdate/packaged.h"
#include "selfupdate/self_updater.h"
#include "ui/core/qt_text.h"
#include "ui/core/update_dialog.h"

namespace korva::ui {

UpdateActions self_updater_actions() {
    // One updater is shared by the download and install closures, so it lives as long as any copy
    // of these actions.
    auto updater = std::make_shared<const selfupdate::SelfUpdater>();
    UpdateActions actions;
    actions.download = [updater](const selfupdate::LauncherRelease& release,
                                 const std::function<void(std::int64_t, std::int64_t)>& progress) {
        return updater->download(release, progress);
    };
    actions.install_after_exit = [updater](const std::filesystem::path& file) { updater->install_after_exit(file); };
    // Read once, when the actions are built. The dialog uses this value to choose between
    // downloading and opening the download page.
    actions.can_hand_over = selfupdate::can_hand_over();
    actions.open_download_page = [] { QDesktopServices::openUrl(QUrl(qs(selfupdate::download_page()))); };
    // Called by the dialog after it accepts, once the hand-over has started.
    actions.quit = [] { QApplication::quit(); };
    return actions;
}

}  // namespace korva::ui
