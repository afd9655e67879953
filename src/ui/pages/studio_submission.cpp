// Preparing a local submission package: the check on the window thread, the wizard's overview,
// the destination, and the package itself on the worker.

#include <QLineEdit>
#include <QStringList>

#include "core/path_text.h"
#include "studio/publishing_service.h"
#include "ui/core/prompter.h"
#include "ui/core/qt_text.h"
#include "ui/pages/studio_form.h"
#include "ui/pages/studio_page.h"
#include "ui/pages/studio_texts.h"

namespace korva::ui::pages {
namespace {

// The wizard's step list, built once. The only figure added at confirmation time is the warning
// count.
const QString OVERVIEW = QStringList{"ПОДГОТОВКА К ПУБЛИКАЦИИ",
                                     "",
                                     "1. Информация — заполнена",
                                     "2. Презентация — использует текущий редактор",
                                     "3. Контент — будет собран в Client Artifact",
                                     "4. Сервер — optional",
                                     "5. Проверка — без ошибок",
                                     "6. Релиз — unsigned local candidate",
                                     "7. Предпросмотр — доступен через реальную World Page",
                                     "8. Отправка — экспорт локального package",
                                     ""}
                             .join('\n');

}  // namespace

void StudioPage::prepare_submission() {
    // The project must be saved first, and a failed save stops here before validation runs.
    if (busy_ || !save()) return;
    int warnings = 0;
    try {
        QStringList errors;
        // Only "ERROR" issues block preparation and are listed; "WARNING" issues are only counted,
        // and other levels are ignored.
        for (const studio::ValidationIssue& issue : service_.validation_report(identifier_, false)) {
            if (issue.level == "ERROR") errors << "• " + qs(issue.message);
            if (issue.level == "WARNING") ++warnings;
        }
        // Every error message is shown together, and no dialog opens until all of them are fixed.
        if (!errors.isEmpty()) {
            write("Исправьте ошибки перед подготовкой:\n" + errors.join('\n'));
            return;
        }
    } catch (const std::exception& error) {
        write_error(error);
        return;
    }
    const QString question =
        OVERVIEW + '\n' + QString("Warnings: %1").arg(warnings) + "\nПакет никуда не отправляется.\n\nПродолжить?";
    if (!prompter_.confirm(this, "Submission Wizard", question, "Да", "Нет")) return;
    QString proposed;
    try {
        // proposed_file can throw from its unguarded file-name step; the error is written and the
        // wizard stops.
        proposed =
            proposed_file(form_->name->text().toStdString(), form_->version->text().toStdString(), ".korva-submission");
    } catch (const std::exception& error) {
        write_error(error);
        return;
    }
    const std::optional<std::filesystem::path> chosen =
        destination("Локальный submission package", proposed, "Korva Submission (*.korva-submission)");
    // Cancelling the destination dialog ends the wizard without writing anything.
    if (!chosen) return;
    // The lambda captures values only. confirmed is true exactly when warnings exist, because the
    // user has just accepted a dialog showing their count. The worker acts under the name
    // "local-creator".
    run_background([target = *chosen, confirmed = warnings > 0, root = submissions_.root()](
                       const studio::StudioService& studio, const std::string& id) {
        const studio::LocalSubmissionRepository repository(root);
        const studio::PublishingService publishing(studio, repository, studio.capabilities(), "local-creator");
        const studio::Submission prepared = publishing.prepare(id, target, false, confirmed);
        return QStringList{"Submission package prepared",
                           "ID: " + qs(prepared.id),
                           QString("Revision: %1").arg(prepared.revision),
                           "Status: " + qs(studio::state_text(prepared.status)),
                           qs(core::utf8_of(target)),
                           "",
                           "Данные никуда не отправлены."}
            .join('\n');
    });
}

}  // namespace korva::ui::pages
