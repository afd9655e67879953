// The instances page's actions on whole instances: creating, importing, renaming, copying,
// exporting, moving, hiding and deleting them, and their launch settings.
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <filesystem>

#include "core/path_text.h"
#include "ui/core/prompter.h"
#include "ui/core/qt_text.h"
#include "ui/pages/create_instance_dialog.h"
#include "ui/pages/instance_page.h"
#include "ui/pages/instance_texts.h"
#include "ui/pages/new_instance.h"
#include "ui/platform/page_parts.h"

namespace korva::ui::pages {
namespace {

namespace fs = std::filesystem;

// The summary's value when it is present, otherwise the fallback text shown in its place.
QString or_text(const std::optional<std::string>& value, const QString& otherwise) {
    return value ? qs(*value) : otherwise;
}

// Yes/No question through the Prompter, returning its answer.
bool ask(Prompter& prompter, QWidget* parent, const QString& title, const QString& text) {
    return prompter.confirm(parent, title, text, "Да", "Нет");
}

}  // namespace

// Builds the settings tab and stores its editors in the page's members, which save_settings later
// reads. The folder field is read-only, so the folder changes only through change_folder.
QWidget* InstancePage::build_settings_tab() {
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    auto* form = new QFormLayout;
    memory_ = new QSpinBox(page);
    // Same 1024–32768 MB range as the creation dialog, stepping by 512 MB.
    memory_->setRange(1024, 32768);
    memory_->setSingleStep(512);
    java_ = new QLineEdit(page);
    jvm_ = new QLineEdit(page);
    folder_ = new QLineEdit(page);
    folder_->setReadOnly(true);
    form->addRow("Память, МБ", memory_);
    form->addRow("Java", java_);
    form->addRow("JVM аргументы", jvm_);
    form->addRow("Папка установки", folder_);
    column->addLayout(form);
    auto* folder_actions = new QHBoxLayout;
    QPushButton* change = platform::button("Изменить папку", page);
    QPushButton* open = platform::button("Открыть", page);
    folder_actions->addWidget(change);
    folder_actions->addWidget(open);
    folder_actions->addStretch(1);
    column->addLayout(folder_actions);
    QPushButton* save = platform::button("Сохранить параметры", page);
    column->addWidget(save, 0, Qt::AlignLeft);
    column->addStretch(1);
    connect(change, &QPushButton::clicked, this, &InstancePage::change_folder);
    connect(open, &QPushButton::clicked, this, [this] { open_folder_for({}, false); });
    connect(save, &QPushButton::clicked, this, &InstancePage::save_settings);
    return page;
}

void InstancePage::create_instance() {
    // The dialog lives on the stack until this method returns, so it is still alive when
    // create_from_dialog reads it.
    CreateInstanceDialog dialog(prompter_, this);
    if (!prompter_.run(dialog)) return;
    try {
        // Creation runs on the window thread; on success the list is rebuilt with the new instance
        // selected.
        refresh(qs(create_from_dialog(service_, dialog).id));
    } catch (const std::exception& error) {
        // Exceptions become a failure message instead of escaping the slot.
        fail(QString::fromUtf8(error.what()));
    }
}

void InstancePage::import_zip() {
    const QString file = prompter_.open_file(this, "Импорт сборки", {}, "ZIP (*.zip)");
    if (file.isEmpty()) return;
    const fs::path archive = core::path_from_utf8(file.toStdString());
    // Two background steps: analyze_zip first, then import_zip only after the user agrees to the
    // summary. archive is captured by value because both lambdas run after this method returns.
    run_task(
        "analyze_zip", [this, archive] { return transfer_.analyze_zip(archive); },
        [this, archive](const instances::TransferSummary& summary) {
            // Fields the analysis could not detect are shown with the default values that the text
            // names.
            const QString question =
                QStringList{"Minecraft: " + or_text(summary.minecraft, "не определён (будет 1.21.1)"),
                            "Загрузчик: " + or_text(summary.loader, "не определён (будет Fabric)"),
                            QString("Модов: %1").arg(summary.mods), "Размер: " + mib(summary.bytes) + " МБ",
                            "Импортировать в новую сборку?"}
                    .join("\n");
            if (!ask(prompter_, this, "Анализ ZIP", question)) return;
            run_task(
                "import_zip", [this, archive] { return transfer_.import_zip(archive); },
                [this](const instances::UserInstance& imported) {
                    // Goes through the bridge, so the page refreshes and selects the imported
                    // instance on the window thread.
                    emit bridge_->instance_ready(qs(imported.id), "ZIP импортирован в новую сборку.");
                });
        });
}

void InstancePage::import_folder() {
    const QString folder = prompter_.existing_directory(this, "Папка Minecraft для копирования", {});
    if (folder.isEmpty()) return;
    const fs::path source = core::path_from_utf8(folder.toStdString());
    // Only analyses here; the dialog and the copy follow in confirm_folder_import once the summary
    // arrives.
    run_task(
        "analyze_folder", [this, source] { return transfer_.analyze_folder(source); },
        [this, folder](const instances::TransferSummary& summary) { confirm_folder_import(folder, summary); });
}

void InstancePage::confirm_folder_import(const QString& folder, const instances::TransferSummary& summary) {
    CreateInstanceDialog dialog(prompter_, this);
    dialog.setWindowTitle(QString("Импорт копии · %1 модов · %2 МБ").arg(summary.mods).arg(mib(summary.bytes)));
    // Prefills the dialog from the folder name and whatever the analysis detected; undetected
    // fields keep the dialog's defaults.
    dialog.name_field()->setText(QFileInfo(folder).fileName());
    if (summary.minecraft) dialog.version_field()->setText(qs(*summary.minecraft));
    // choose_loader matches without case, so a lower-case loader from the summary selects its
    // entry; an unknown one leaves no loader selected.
    if (summary.loader) dialog.choose_loader(qs(*summary.loader));
    if (summary.loader_version) dialog.loader_version_field()->setText(qs(*summary.loader_version));
    // import_folder below receives no install path, so the field is disabled; the question shows
    // the service root as the destination instead.
    dialog.install_path_field()->setEnabled(false);
    if (!prompter_.run(dialog)) return;
    // Read after the dialog closes but before it goes out of scope; the copy is captured by value
    // in the worker lambda below.
    const NewInstanceValues values = dialog.values();
    const QString question = QStringList{"Найдено:",
                                         "Minecraft: " + qs(values.minecraft_version),
                                         "Loader: " + qs(values.loader) + " " + qs(values.loader_version),
                                         QString("Модов: %1").arg(summary.mods),
                                         "Размер: " + mib(summary.bytes) + " МБ",
                                         "Destination: " + qs(core::utf8_of(service_.root())),
                                         "",
                                         "Исходная папка не изменяется. Начать копирование?"}
                                 .join("\n");
    if (!ask(prompter_, this, "Импорт папки", question)) return;
    const fs::path source = core::path_from_utf8(folder.toStdString());
    // The progress callback runs on the worker thread, so it captures a QPointer to the bridge
    // rather than this. Each update is queued to the bridge's thread and the pointer is checked
    // again there before emitting.
    QPointer<InstanceBridge> bridge = bridge_;
    run_task(
        "import_folder",
        [this, source, values, bridge] {
            return transfer_.import_folder(
                source, values.name, values.minecraft_version, values.loader, values.loader_version,
                [bridge](const std::string& relative, std::size_t position, std::size_t count) {
                    const QString text =
                        QString("Копирование файлов…\n%1\n%2 / %3").arg(qs(relative)).arg(position).arg(count);
                    QMetaObject::invokeMethod(
                        bridge,
                        [bridge, text] {
                            if (bridge) emit bridge->operation_progress(text);
                        },
                        Qt::QueuedConnection);
                });
        },
        [this](const instances::UserInstance& imported) {
            emit bridge_->instance_ready(qs(imported.id), "Папка скопирована в новую сборку.");
        });
}

void InstancePage::rename() {
    if (!current_) return;
    // A cancelled prompt gives nullopt and changes nothing.
    const std::optional<QString> name =
        prompter_.text(this, "Переименовать сборку", "Новое название", qs(current_->name));
    if (!name) return;
    try {
        const instances::UserInstance renamed = service_.rename(current_->id, name->toStdString());
        // Runs synchronously and selects by the id the service returns, not by the old one.
        refresh(qs(renamed.id));
    } catch (const std::exception& error) {
        fail(QString::fromUtf8(error.what()));
    }
}

void InstancePage::duplicate() {
    if (!current_) return;
    // The id is copied out of current_, so the task and its cleanup keep it even if the selection
    // changes meanwhile.
    const std::string id = current_->id;
    // If begin_operation refuses this id, nothing runs; end_operation is handed to run_task as the
    // third callback.
    if (!begin_operation(id)) return;
    run_task(
        "duplicate", [this, id] { return service_.duplicate(id); },
        [this](const instances::UserInstance& copy) { refresh(qs(copy.id)); }, [this, id] { end_operation(id); });
}

void InstancePage::export_zip() {
    if (!current_) return;
    // The record is copied so that write_archive works on this copy rather than on current_.
    const instances::UserInstance instance = *current_;
    const QString destination = prompter_.save_file(this, "Экспорт сборки", export_file_name(instance), "ZIP (*.zip)");
    if (destination.isEmpty()) return;
    // The save chooser does not ask about an existing file, so the page does, once.
    if (QFileInfo::exists(destination) &&
        !prompter_.confirm(this, "Экспорт сборки",
                           QString("Файл «%1» уже существует. Заменить его?").arg(QFileInfo(destination).fileName()),
                           "Заменить", "Отмена")) {
        // Declining the replacement ends in a message, so the user is told no archive was written.
        fail(QString("Сборка не экспортирована: файл «%1» уже существует.").arg(QFileInfo(destination).fileName()));
        return;
    }
    write_archive(instance, destination);
}

void InstancePage::write_archive(const instances::UserInstance& instance, const QString& destination) {
    const std::string id = instance.id;
    if (!begin_operation(id)) return;
    const fs::path target = core::path_from_utf8(destination.toStdString());
    run_task(
        "export", [this, id, target] { transfer_.export_zip(id, target); },
        [this] { emit bridge_->task_done("Сборка экспортирована."); }, [this, id] { end_operation(id); });
}

void InstancePage::change_folder() {
    if (!current_) return;
    // The chooser starts in the parent of the current folder.
    const QString start = qs(core::utf8_of(current_dir_.parent_path()));
    const QString destination = prompter_.existing_directory(this, "Новая папка сборки", start);
    if (destination.isEmpty()) return;
    const std::optional<int> answer = prompter_.choose(
        this, "Изменение папки сборки", QString("«%1» уже существует. Что сделать с файлами?").arg(destination),
        {"Переместить файлы", "Использовать новую установку", "Отмена"});
    // Choice 0 moves the files, 1 switches to the chosen folder without moving them, and 2 or a
    // dismissed dialog cancels.
    if (!answer || *answer == 2) return;
    relocate(destination, *answer == 0);
}

void InstancePage::relocate(const QString& destination, bool move_files) {
    const std::string id = current_->id;
    if (!begin_operation(id)) return;
    // The chosen folder is passed to the service as a UTF-8 string.
    const std::string target = destination.toStdString();
    run_task(
        "relocate", [this, id, target, move_files] { return service_.relocate(id, target, move_files); },
        [this](const instances::UserInstance& moved) { refresh(qs(moved.id)); }, [this, id] { end_operation(id); });
}

void InstancePage::hide() {
    if (!current_) return;
    // Synchronous; on failure the list is left as it was, and on success it refreshes with no id
    // to select.
    try {
        service_.forget(current_->id);
    } catch (const std::exception& error) {
        fail(QString::fromUtf8(error.what()));
        return;
    }
    refresh();
}

void InstancePage::delete_files() {
    if (!current_) return;
    const std::string id = current_->id;
    // Measures the instance on a worker first, so the confirmation can show its path, size and
    // number of saves.
    run_task(
        "disk_summary", [this, id] { return service_.disk_summary(id); },
        [this, id](const instances::DiskSummary& summary) { confirm_delete(id, summary); });
}

void InstancePage::confirm_delete(const std::string& id, const instances::DiskSummary& summary) {
    const QString question = QStringList{"Будет удалено:",
                                         qs(core::utf8_of(summary.path)),
                                         "",
                                         "Размер: " + gib(summary.bytes, 2) + " ГБ",
                                         QString("Миры сохранения: %1").arg(summary.saves),
                                         "",
                                         "Это действие нельзя отменить."}
                                 .join("\n");
    if (!ask(prompter_, this, "Удалить файлы с диска", question)) return;
    // The operation is begun only after the user confirms, so a declined question never marks the
    // instance as busy.
    if (!begin_operation(id)) return;
    run_task(
        "delete", [this, id] { service_.remove(id); },
        [this] { emit bridge_->instance_ready({}, "Файлы сборки удалены."); }, [this, id] { end_operation(id); });
}

void InstancePage::save_settings() {
    if (!current_) return;
    // The editors are read before update, so the edit lambda only copies prepared values.
    const int memory = memory_->value();
    const std::string java = java_->text().trimmed().toStdString();
    const std::vector<std::string> arguments = split_arguments(jvm_->text());
    try {
        // update applies the edit and returns the stored record, which replaces current_.
        current_ = service_.update(current_->id, [&](instances::UserInstance& instance) {
            instance.memory_mb = memory;
            instance.java_path = java;
            instance.jvm_args = arguments;
        });
    } catch (const std::exception& error) {
        // On an exception, current_ and the editors keep their values and no confirmation is
        // shown.
        fail(QString::fromUtf8(error.what()));
        return;
    }
    prompter_.message(this, MessageKind::information, "KORVA Launcher", "Параметры сохранены.");
}

}  // namespace korva::ui::pages
