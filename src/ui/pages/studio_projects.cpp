// The project list: creating a project, refreshing, filtering, selecting and loading a project into
// the editor.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>

#include "core/path_text.h"
#include "ui/core/prompter.h"
#include "ui/core/qt_text.h"
#include "ui/pages/create_instance_dialog.h"
#include "ui/pages/new_instance.h"
#include "ui/pages/studio_form.h"
#include "ui/pages/studio_page.h"
#include "ui/pages/studio_tabs.h"
#include "ui/pages/studio_texts.h"

namespace korva::ui::pages {

void StudioPage::new_project() {
    CreateInstanceDialog dialog(prompter_, this);
    // A cancelled dialog changes nothing.
    if (!prompter_.run(dialog)) return;
    try {
        // The creator check runs after the dialog. On success, the new instance's id is passed to
        // refresh so that it gets selected.
        service_.capabilities().require_creator();
        refresh(create_from_dialog(instances_, dialog).id);
    } catch (const std::exception& error) {
        write_error(error);
    }
}

void StudioPage::refresh(const std::string& select_id) {
    try {
        // For a player this throws before the list is touched, and the error goes to the output.
        service_.capabilities().require_creator();
        const std::vector<instances::UserInstance> listed = instances_.list();
        {
            // Signals are blocked while the list is rebuilt, so clearing it and adding rows do not
            // reach select_row once for every row.
            const QSignalBlocker quiet(projects_);
            projects_->clear();
            for (const instances::UserInstance& instance : listed) {
                auto* row = new QListWidgetItem(qs(instance.name), projects_);
                row->setData(Qt::UserRole, qs(instance.id));
            }
        }
        int selected = 0;
        for (int index = 0; index < projects_->count(); ++index)
            if (projects_->item(index)->data(Qt::UserRole).toString().toStdString() == select_id) selected = index;
        // This call is made outside the blocker, so the selection change is not suppressed. An
        // empty list selects nothing.
        if (projects_->count() > 0) projects_->setCurrentRow(selected);
        apply_filter();
    } catch (const std::exception& error) {
        write_error(error);
    }
}

void StudioPage::apply_filter() {
    // The comparison is case-folded. An empty filter shows every row, because every text contains
    // the empty string.
    const QString typed = filter_->text().toCaseFolded();
    for (int index = 0; index < projects_->count(); ++index) {
        QListWidgetItem* row = projects_->item(index);
        row->setHidden(!row->text().toCaseFolded().contains(typed));
    }
}

void StudioPage::select_row(int row) {
    // A row of -1 means nothing is selected, for example after the list was cleared.
    if (row < 0) return;
    // Selecting again (a refresh selects the first row) reloads too: unsaved edits are asked about
    // first, whichever project is chosen.
    if (!may_leave()) {
        // The previous project's row is restored with signals blocked, so restoring it does not
        // call back into select_row.
        const QSignalBlocker quiet(projects_);
        for (int index = 0; index < projects_->count(); ++index)
            if (projects_->item(index)->data(Qt::UserRole).toString().toStdString() == identifier_)
                projects_->setCurrentRow(index);
        return;
    }
    load_selected(projects_->item(row)->data(Qt::UserRole).toString().toStdString());
}

void StudioPage::load_selected(const std::string& id) {
    try {
        // All three loads run before any member changes, so a failure here leaves identifier_,
        // project_ and the form as they were.
        core::Json loaded = service_.load(id);
        const studio::ProjectStatistics statistics = service_.statistics(id);
        const instances::UserInstance instance = instances_.load(id);
        // Mods without a side are counted under "unknown", and the count is 0 when that key is
        // absent.
        const auto unknown = statistics.sides.find("unknown");
        statistics_->setText(QString("Minecraft %1 · %2 · %3 модов · %4 файлов · %5 МБ исходных файлов · Сторона не "
                                     "указана: %6")
                                 .arg(qs(instance.minecraft_version), qs(instance.loader))
                                 .arg(statistics.mods)
                                 .arg(statistics.files)
                                 .arg(mebibytes(statistics.bytes))
                                 .arg(unknown == statistics.sides.end() ? 0 : unknown->second));
        identifier_ = id;
        project_ = std::move(loaded);
        // While filling_ is set, changes to the form fields do not count as the creator's edits.
        filling_ = true;
        form_->fill(project_);
        {
            // The mod list is refilled with signals blocked. Its first row is chosen here, and
            // show_current_side after the block reflects it.
            const QSignalBlocker quiet(sides_->mods());
            sides_->mods()->clear();
            for (const instances::InstalledMod& mod : instance.installed_mods)
                sides_->mods()->addItem(qs(mod.filename));
            if (sides_->mods()->count() > 0) sides_->mods()->setCurrentRow(0);
        }
        filling_ = false;
        show_current_side();
        set_clean(publication_state(id));
        write("Локальный черновик · " + qs(core::utf8_of(instances_.path_for(id))));
    } catch (const std::exception& error) {
        // filling_ is reset on failure as well; otherwise no later edit would count as one.
        filling_ = false;
        write_error(error);
    }
}

void StudioPage::reload_project() {
    // Without a loaded project there is nothing to reload.
    if (identifier_.empty()) return;
    try {
        core::Json loaded = service_.load(identifier_);
        // A missing or non-object "mod_sides" is replaced with an empty object so that the edited
        // sides can be overlaid.
        if (!loaded.contains("mod_sides") || !loaded["mod_sides"].is_object())
            loaded["mod_sides"] = core::Json::object();
        // Unsaved side choices take precedence over the file. For example, "a.jar" edited to
        // "client" stays "client" even when the reloaded file says "server".
        for (const auto& [file, side] : edited_sides_) loaded["mod_sides"][file] = side;
        project_ = std::move(loaded);
        show_current_side();
    } catch (const std::exception&) {
        // The project stays as it was in memory; the next save or selection reports the problem.
    }
}

QString StudioPage::publication_state(const std::string& id) const {
    // The first submission listed for this id decides the state. With no submission, the project
    // counts as a local draft.
    for (const studio::Submission& submission : submissions_.list())
        if (submission.project_id == id) return "Публикация · " + state_title(studio::state_text(submission.status));
    return "Публикация · Local Draft";
}

}  // namespace korva::ui::pages
