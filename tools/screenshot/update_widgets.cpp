/*
 * Renders the start-up splash and the update dialog to PNG files in `folder`, which it does not
 * create, and counts the saves that fail. The splash is shown with one step, settled with
 * `process_events` and grabbed. The dialog is then built twice from the same sample release. The
 * copy that may hand over is grabbed first as an offer. It is then started and grabbed again once
 * it stops being busy. The copy without hand-over is grabbed only as an offer.
 */
#include "update_widgets.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

#include <functional>
#include <iostream>
#include <stdexcept>

#include "settle.h"
#include "ui/core/presentation.h"
#include "ui/core/startup_splash.h"
#include "ui/core/update_dialog.h"

namespace korva::tools {

namespace {

selfupdate::LauncherRelease sample_release() {
    selfupdate::LauncherRelease release;
    release.version = "0.1.1";
    release.notes = "Исправлены загрузки сборок на медленной сети.\nНовая страница библиотеки.";
    release.envelope = core::Json::object();
    return release;
}

// `hand_over` only sets `can_hand_over`. The download always throws a checksum error, and
// installing does nothing.
ui::UpdateActions sample_actions(bool hand_over) {
    ui::UpdateActions actions;
    actions.can_hand_over = hand_over;
    actions.download = [](const selfupdate::LauncherRelease&,
                          const std::function<void(std::int64_t, std::int64_t)>&) -> std::filesystem::path {
        throw std::runtime_error("Контрольная сумма обновления не совпала");
    };
    actions.install_after_exit = [](const std::filesystem::path&) {};
    return actions;
}

// The path becomes e.g. "update-splash.png". A failed grab or save is logged to stderr and
// reported as false.
bool save(QWidget& widget, const QString& folder, const QString& name) {
    const QString path = QDir(folder).filePath("update-" + name + ".png");
    if (widget.grab().save(path)) return true;
    std::cerr << "cannot save " << path.toStdString() << "\n";
    return false;
}

}  // namespace

int render_update_widgets(const QString& folder) {
    int failures = 0;
    // The presentation style sheet is read once and applied to each dialog; the splash is grabbed
    // without it.
    const QString look = ui::private_presentation()->style_sheet();
    {
        // The splash lives only in this block, so it is destroyed before any dialog is shown.
        ui::StartupSplash splash;
        splash.show_step("Проверка новой версии…", 0, 0);
        process_events();
        failures += save(splash, folder, "splash") ? 0 : 1;
    }
    for (const bool hand_over : {true, false}) {
        ui::UpdateDialog dialog(nullptr, sample_release(), sample_actions(hand_over));
        dialog.setStyleSheet(look);
        dialog.show();
        process_events();
        failures += save(dialog, folder, hand_over ? "offer" : "offer-page-only") ? 0 : 1;
        if (!hand_over) continue;
        dialog.start();
        // The wait is capped at 100 settling rounds, so a dialog that stays busy is still saved as
        // "failed".
        for (int i = 0; i < 100 && dialog.busy(); ++i) process_events();
        failures += save(dialog, folder, "failed") ? 0 : 1;
    }
    return failures;
}

}  // namespace korva::tools
