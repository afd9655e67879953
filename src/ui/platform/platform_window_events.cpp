// The platform window's own state: the world's media paused and resumed with the window and the
// application, and closing, which asks first while an install or check runs.

#include <QCloseEvent>
#include <QEvent>
#include <QHideEvent>
#include <QShowEvent>

#include "ui/pages/studio_page.h"
#include "ui/platform/focus_tracker.h"
#include "ui/platform/hero_media.h"
#include "ui/platform/platform_launcher.h"
#include "ui/platform/world_page.h"

#include <QApplication>

namespace korva::ui::platform {

void PlatformLauncher::pause_media() {
    if (world_page_) world_page_->media()->pause();
}

void PlatformLauncher::resume_media() {
    // An automatic resume leaves a pause the player chose alone.
    if (world_page_ && current_page_ == "world" && !isMinimized() && isVisible()) world_page_->media()->resume(true);
}

void PlatformLauncher::changeEvent(QEvent* event) {
    if (event->type() == QEvent::WindowStateChange) {
        if (isMinimized())
            pause_media();
        else
            resume_media();
    } else if (event->type() == QEvent::ActivationChange) {
        // Not every system reports minimising; losing the activation is reported everywhere.
        if (isActiveWindow())
            resume_media();
        else
            pause_media();
    }
    Launcher::changeEvent(event);
}

void PlatformLauncher::hideEvent(QHideEvent* event) {
    pause_media();
    Launcher::hideEvent(event);
}

void PlatformLauncher::showEvent(QShowEvent* event) {
    Launcher::showEvent(event);
    resume_media();
}

void PlatformLauncher::closeEvent(QCloseEvent* event) {
    if (studio_page_ && !studio_page_->may_leave()) {
        event->ignore();
        return;
    }
    std::optional<launch::GameProcess> process = game_process();
    const bool game_running = process && process->running();
    if (launch_busy() && !game_running &&
        !prompter().confirm(this, "Идёт установка",
                            "Korva сейчас устанавливает или проверяет мир. Закрытие прервёт операцию; при "
                            "следующем запуске она будет безопасно продолжена или откачена.",
                            "Закрыть", "Отмена")) {
        event->ignore();
        return;
    }
    // Page work stops at its next safe point; nothing it would still report is shown.
    workers_.stop_and_join();
    if (world_page_) world_page_->release();
    world_page_world_.clear();
    if (focus_tracker_) {
        qApp->removeEventFilter(focus_tracker_);
        focus_tracker_->deleteLater();
        focus_tracker_ = nullptr;
    }
    Launcher::closeEvent(event);
}

}  // namespace korva::ui::platform
