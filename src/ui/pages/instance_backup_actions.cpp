// The instances page's snapshots: making one (asking first when the instance is large),
// restoring one as a new instance, and deleting one.
#include <QListWidget>

#include "core/path_text.h"
#include "ui/core/prompter.h"
#include "ui/core/qt_text.h"
#include "ui/pages/instance_page.h"
#include "ui/pages/instance_texts.h"

namespace korva::ui::pages {
namespace {

// 2 GiB, which is 2 × 1024³ = 2,147,483,648 bytes; it is computed in 64 bits because the value
// does not fit in an int.
constexpr std::int64_t LARGE_BACKUP_BYTES = std::int64_t{2} * 1024 * 1024 * 1024;
// Item data role under which a snapshot row keeps its file name, read back by the restore and
// delete handlers.
constexpr int SNAPSHOT_FILE_ROLE = Qt::UserRole;

}  // namespace

void InstancePage::back_up() {
    if (!current_) return;
    const std::string id = current_->id;
    // Measures on a worker first, so the size check in confirm_backup has the byte count.
    run_task(
        "disk_summary", [this, id] { return service_.disk_summary(id); },
        [this, id](const instances::DiskSummary& summary) { confirm_backup(id, summary); });
}

void InstancePage::confirm_backup(const std::string& id, const instances::DiskSummary& summary) {
    // Only sizes strictly above 2 GiB ask; at or below that, the backup starts at once.
    if (summary.bytes > LARGE_BACKUP_BYTES &&
        !prompter_.confirm(this, "Большая резервная копия",
                           QString("Размер исходных файлов %1 ГБ. Создать копию?\n"
                                   "Хранятся 5 последних копий; при превышении лимита самая старая удаляется.")
                               .arg(gib(summary.bytes, 1)),
                           "Да", "Нет"))
        return;
    // The retention is copied now, so the worker and the final message both use the value in force
    // at the start.
    const int retention = backup_retention_;
    run_task(
        "backup",
        [this, id, retention] {
            // A BackupService is built over service_ on the worker for this call; only the file
            // name of the new copy is returned for the message.
            return qs(core::utf8_of(instances::BackupService(service_).create(id, retention).filename()));
        },
        [this, retention](const QString& name) {
            emit bridge_->task_done(
                QString("Копия создана: %1. Хранятся %2 последних копий.").arg(name).arg(retention));
        });
}

void InstancePage::restore_selected() {
    QListWidgetItem* row = snapshots_->currentItem();
    if (!current_ || !row) return;
    restore(row->data(SNAPSHOT_FILE_ROLE).toString());
}

void InstancePage::restore_from_menu() {
    if (const std::optional<QString> name =
            pick_snapshot("Восстановление", "Будет создана отдельная сборка; текущие файлы сохранятся."))
        restore(*name);
}

// Returns nullopt when there is no instance, when listing fails (already reported by
// snapshot_names), when there are no snapshots (reported here) or when the pick is cancelled;
// otherwise it returns the chosen file name.
std::optional<QString> InstancePage::pick_snapshot(const QString& title, const QString& label) {
    if (!current_) return std::nullopt;
    const std::optional<QStringList> listed = snapshot_names();
    if (!listed) return std::nullopt;
    const QStringList& names = *listed;
    if (names.isEmpty()) {
        prompter_.message(this, MessageKind::information, "KORVA Launcher", "Резервных копий пока нет.");
        return std::nullopt;
    }
    const std::optional<int> chosen = prompter_.pick(this, title, label, names);
    if (!chosen) return std::nullopt;
    return names.at(*chosen);
}

void InstancePage::restore(const QString& file_name) {
    const std::string id = current_->id;
    const std::string name = file_name.toStdString();
    // restore_copy produces a separate instance, which the page then selects; the source instance
    // is not the target.
    run_task(
        "restore", [this, id, name] { return instances::BackupService(service_).restore_copy(id, name); },
        [this](const instances::UserInstance& restored) {
            emit bridge_->instance_ready(qs(restored.id), "Копия восстановлена в отдельную сборку.");
        });
}

void InstancePage::delete_selected_snapshot() {
    QListWidgetItem* row = snapshots_->currentItem();
    if (!current_ || !row) return;
    if (!prompter_.confirm(this, "Удаление копии", "Удалить выбранную резервную копию?", "Да", "Нет")) return;
    delete_snapshot(row->data(SNAPSHOT_FILE_ROLE).toString());
}

void InstancePage::delete_snapshot_from_menu() {
    const std::optional<QString> name = pick_snapshot("Удаление копии", "Выберите резервную копию");
    if (!name) return;
    if (!prompter_.confirm(this, "Удаление копии", QString("Удалить %1?").arg(*name), "Да", "Нет")) return;
    delete_snapshot(*name);
}

void InstancePage::delete_snapshot(const QString& file_name) {
    try {
        // Synchronous: the list is reloaded from disk after removal, and on error it is left
        // unchanged.
        instances::BackupService(service_).remove(current_->id, file_name.toStdString());
        show_snapshots(snapshot_entries(service_, current_->id));
    } catch (const std::exception& error) {
        fail(QString::fromUtf8(error.what()));
    }
}

// nullopt marks a failed listing, which is already reported, so callers can tell it apart from an
// empty list.
std::optional<QStringList> InstancePage::snapshot_names() {
    try {
        QStringList names;
        for (const SnapshotEntry& entry : snapshot_entries(service_, current_->id)) names << entry.file_name;
        return names;
    } catch (const std::exception& error) {
        fail(QString::fromUtf8(error.what()));
        return std::nullopt;
    }
}

}  // namespace korva::ui::pages
