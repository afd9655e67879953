/*
 * Decides at start-up whether an interrupted launcher update takes over this process, and shows
 * any failure report left by the last update job.
 */
#include "entry/startup_recovery.h"

#include <QString>

#include <algorithm>

#include "core/errors.h"
#include "selfupdate/job.h"
#include "selfupdate/packaged.h"
#include "ui/core/prompter.h"

namespace korva::entry {

namespace {

constexpr const char* RECOVERY_TITLE = "Восстановление KORVA";
constexpr const char* UPDATE_TITLE = "Обновление KORVA Launcher";

}  // namespace

std::optional<int> recover_at_start(const std::vector<std::string>& arguments, ui::Prompter& prompter) {
    // Without a hand-over, there is nothing to resume.
    if (!selfupdate::can_hand_over()) return std::nullopt;
    // A start that was launched to confirm update health never resumes an update itself.
    if (std::find(arguments.begin(), arguments.end(), selfupdate::UPDATE_HEALTH_SWITCH) != arguments.end())
        return std::nullopt;
    try {
        // A resumed update ends this process with 0. A failed resume shows a critical message and
        // ends it with 1.
        if (selfupdate::resume_interrupted_update(selfupdate::running_executable())) return 0;
    } catch (const std::exception& error) {
        prompter.message(nullptr, ui::MessageKind::critical, RECOVERY_TITLE, QString::fromUtf8(error.what()));
        return 1;
    }
    try {
        // The failure report is shown as a warning, and the start goes on.
        if (std::optional<std::string> failure = selfupdate::take_update_failure(selfupdate::updates_dir()))
            prompter.message(nullptr, ui::MessageKind::warning, UPDATE_TITLE,
                             "Обновление не установлено: " + QString::fromUtf8(*failure));
    } catch (const std::exception&) {  // a report that cannot be read never stops the start
    }
    return std::nullopt;
}

}  // namespace korva::entry
