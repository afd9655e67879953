/*
 * Gives the process one name, icon and application id, however it was started.
 */
#include "entry/app_identity.h"

#include <QApplication>
#include <QGuiApplication>

#include <string>

#include "app/startup.h"
#include "ui/core/icons.h"

#ifdef _WIN32
#include <shobjidl.h>
#endif

namespace korva::entry {

void set_windows_app_id() {
#ifdef _WIN32
    // Each char is widened to one wchar_t, with no text conversion.
    std::wstring id(app::WINDOWS_APP_ID.begin(), app::WINDOWS_APP_ID.end());
    SetCurrentProcessExplicitAppUserModelID(id.c_str());
#endif
}

void set_application_identity(bool desktop_file) {
    const QString name = QString::fromUtf8(app::APP_NAME.data(), static_cast<int>(app::APP_NAME.size()));
    QApplication::setApplicationName(name);
    QApplication::setApplicationDisplayName(name);
    QApplication::setWindowIcon(ui::korva_app_icon());
    if (desktop_file)
        QGuiApplication::setDesktopFileName(
            QString::fromUtf8(app::WINDOWS_APP_ID.data(), static_cast<int>(app::WINDOWS_APP_ID.size())));
}

}  // namespace korva::entry
