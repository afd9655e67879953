// The mods' sides: the manual choice, the bulk buttons and the automatic classification.

#include <QComboBox>
#include <QListWidget>
#include <QSignalBlocker>

#include <mutex>

#include "studio/project.h"
#include "ui/core/qt_text.h"
#include "ui/pages/studio_page.h"
#include "ui/pages/studio_tabs.h"

namespace korva::ui::pages {

void StudioPage::show_current_side() {
    QListWidgetItem* row = sides_->mods()->currentItem();
    const QString side = row ? qs(studio::side_of(project_, row->text().toStdString())) : QString("unknown");
    // The blocker keeps the combo's change signals from firing while its index is set here, so
    // only user choices emit them.
    const QSignalBlocker quiet(sides_->side());
    // A side missing from the combo makes findText return -1, which clears the combo's selection.
    sides_->side()->setCurrentIndex(sides_->side()->findText(side));
}

void StudioPage::side_chosen(const QString& side) {
    QListWidgetItem* row = sides_->mods()->currentItem();
    // Nothing is recorded when no mod is selected or no project is open (empty identifier_).
    if (!row || identifier_.empty()) return;
    const std::string file = row->text().toStdString();
    // A missing or non-object "mod_sides" is replaced by an empty object before it is indexed by
    // file name.
    if (!project_.contains("mod_sides") || !project_["mod_sides"].is_object())
        project_["mod_sides"] = core::Json::object();
    project_["mod_sides"][file] = side.toStdString();
    // edited_sides_ keeps manual choices; classify_selected drops the entries for files it
    // reclassifies.
    edited_sides_[file] = side.toStdString();
    mark_dirty();
}

void StudioPage::classify_selected(const QString& side) {
    if (identifier_.empty()) return;
    std::vector<std::string> files;
    for (QListWidgetItem* row : sides_->mods()->selectedItems()) files.push_back(row->text().toStdString());
    try {
        {
            // The lock is held only around the service write. The same mutex is taken by
            // auto_classify's worker, so the two never write at once.
            std::lock_guard lock(*project_write_);
            service_.classify(identifier_, files, side.toStdString());
        }
        // These files no longer count as manually edited once the service has stored their new
        // side.
        for (const std::string& file : files) edited_sides_.erase(file);
        reload_project();
        write(QString("%1 модов отмечено как %2.").arg(files.size()).arg(side));
    } catch (const std::exception& error) {
        write_error(error);
    }
}

void StudioPage::auto_classify() {
    if (identifier_.empty()) return;
    // The lambda captures a copy of the mutex pointer rather than the page. It holds the lock
    // across both loads and the classification, so no other write can land between the before and
    // after snapshots.
    run_background([write_lock = project_write_](const studio::StudioService& studio, const std::string& id) {
        const std::lock_guard lock(*write_lock);
        const core::Json before = studio.load(id);
        studio.auto_classify(id);
        const core::Json after = studio.load(id);
        int found = 0;
        if (const core::Json* sides = core::member(after, "mod_sides"))
            for (const auto& [file, side] : sides->items()) {
                const std::string was = studio::side_of(before, file);
                // Only files that were "unknown" before and now hold a string other than "unknown"
                // are counted. Before {a: unknown, b: client} and after {a: server, b: client}
                // gives 1.
                if (was == "unknown" && side.is_string() && side.get<std::string>() != "unknown") ++found;
            }
        return QString("Автоматически определено: %1. Неопределённые моды оставлены для ручной проверки.").arg(found);
    });
}

}  // namespace korva::ui::pages
