// The reviewer's inbox: imported submission packages and the decisions on them. Packages come
// from anyone: their texts are shown as plain text, and an import (up to 16 GiB) runs on the
// worker.

#include <QListWidget>
#include <QStringList>

#include "core/path_text.h"
#include "studio/publishing_service.h"
#include "ui/core/prompter.h"
#include "ui/core/qt_text.h"
#include "ui/pages/studio_page.h"
#include "ui/pages/studio_tabs.h"
#include "ui/pages/studio_texts.h"

namespace korva::ui::pages {
namespace {

// The reviewer name given to every PublishingService built in this file, for imports and decisions
// alike.
const char* const REVIEWER = "local-reviewer";

QString title_of(const studio::Submission& submission) {
    const std::string title = core::string_or(submission.metadata, "title");
    // An empty title falls back to the project id, so a row never shows a blank name.
    return qs(title.empty() ? submission.project_id : title);
}

std::int64_t download_size(const studio::Submission& submission) {
    // A missing "downloadSize" gives 0. Any exception from whole_number also gives 0, so the
    // import summary still prints a size.
    const core::Json* size = core::member(submission.manifest_summary, "downloadSize");
    try {
        return size ? core::whole_number(*size) : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

}  // namespace

// Rebuilds the inbox from scratch. Each row reads "title · r<revision> · state" and stores the
// submission id under Qt::UserRole, where decide() reads it back. If listing throws, any rows
// already added stay and the error is written.
void StudioPage::fill_inbox() {
    review_->inbox()->clear();
    try {
        for (const studio::Submission& submission : submissions_.list()) {
            auto* row = new QListWidgetItem(QString("%1 · r%2 · %3")
                                                .arg(title_of(submission))
                                                .arg(submission.revision)
                                                .arg(qs(studio::state_text(submission.status))),
                                            review_->inbox());
            row->setData(Qt::UserRole, qs(submission.id));
        }
    } catch (const std::exception& error) {
        write_error(error);
    }
}

void StudioPage::import_for_review() {
    // A running background task blocks a second import.
    if (busy_) return;
    const QString chosen = prompter_.open_file(this, "Review Submission", {}, "Korva Submission (*.korva-submission)");
    if (chosen.isEmpty()) return;
    // The worker lambda captures only the package path and the repository root, not the page. It
    // builds its own repository and publishing service from them. Its joined lines are the result
    // text, and fill_inbox is passed as the follow-up.
    run_background(
        [package = core::path_from_utf8(chosen.toStdString()), root = submissions_.root()](
            const studio::StudioService& studio, const std::string&) {
            const studio::LocalSubmissionRepository repository(root);
            const studio::PublishingService publishing(studio, repository, studio.capabilities(), REVIEWER);
            const studio::ReviewImport imported = publishing.import_for_review(package);
            const studio::Submission& submission = imported.submission;
            return QStringList{QString("%1 · revision %2").arg(title_of(submission)).arg(submission.revision),
                               "Minecraft " + qs(submission.minecraft_version) + " · " + qs(submission.loader),
                               QString("Validation: %1 records").arg(submission.validation_result.size()),
                               QString("Warnings: %1").arg(imported.warnings.size()),
                               "Client: " + mebibytes(download_size(submission)) + " MB"}
                .join('\n');
        },
        [this] { fill_inbox(); });
}

void StudioPage::decide(const char* decision) {
    QListWidgetItem* row = review_->inbox()->currentItem();
    // With no selected row there is no submission to decide on.
    if (!row) return;
    try {
        const studio::PublishingService publishing(service_, submissions_, service_.capabilities(), REVIEWER);
        publishing.decide(row->data(Qt::UserRole).toString().toStdString(), decision, "Local reviewer decision");
    } catch (const std::exception& error) {
        write_error(error);
    }
    // The inbox is refilled even when decide throws, so the list shows the stored states either
    // way.
    fill_inbox();
}

}  // namespace korva::ui::pages
