// The workspace actions that need no pack: checks, changes, test launches and their result, the
// project's folders and presentation files.

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStringList>

#include <array>
#include <filesystem>

#include "core/path_policy.h"
#include "core/path_text.h"
#include "ui/core/prompter.h"
#include "ui/core/qt_text.h"
#include "ui/pages/studio_form.h"
#include "ui/pages/studio_page.h"
#include "ui/pages/studio_texts.h"

namespace korva::ui::pages {
namespace {

// The folders the files menu offers, in menu order, each relative to the instance directory.
// ".korva/backups" is nested, and `create_directories` makes both levels when it is opened.
constexpr std::array<const char*, 10> PROJECT_FOLDERS = {
    "mods",      "config",      "resourcepacks", "shaderpacks",   "kubejs",
    "datapacks", "screenshots", "logs",          "crash-reports", ".korva/backups"};

}  // namespace

// Saves first so that the check runs on the editor's current values. The kind is read on the UI
// thread and captured by value, because the worker gets no widgets.
void StudioPage::validate() {
    if (busy_ || !save()) return;
    const bool server = form_->kind->currentText() == "server";
    run_background([server](const studio::StudioService& studio, const std::string& id) {
        return validation_text(studio.validation_report(id, server));
    });
}

// Needs only a project; unlike `validate` it does not save first, so it reports on the files as
// they are on disk.
void StudioPage::list_changes() {
    if (identifier_.empty()) return;
    run_background(
        [](const studio::StudioService& studio, const std::string& id) { return changes_text(studio.changes(id)); });
}

// Emits only after a successful save. `save` returns false when no project is selected, so there
// is no request without an id.
void StudioPage::test_launch() {
    if (save()) emit test_launch_requested(qs(identifier_));
}

// Runs synchronously on the UI thread from the stored record. A missing exit code or duration
// shows "пока нет". The log and report locations are plain text joined with "/", and are shown
// whether or not they exist.
void StudioPage::launch_result() {
    if (identifier_.empty()) return;
    try {
        const instances::UserInstance instance = instances_.load(identifier_);
        const QString directory = qs(core::utf8_of(instances_.path_for(identifier_)));
        write(QStringList{
            "TEST RESULT",
            "Запуск: " +
                (instance.last_test_launch.empty() ? QString("не запускалась") : qs(instance.last_test_launch)),
            "Exit code: " +
                (instance.last_test_exit_code ? QString::number(*instance.last_test_exit_code) : QString("пока нет")),
            "Длительность: " +
                (instance.last_test_duration ? QString::number(*instance.last_test_duration) : QString("пока нет")) +
                " с",
            "Лог: " + directory + "/logs/latest.log", "Отчёты: " + directory + "/crash-reports"}
                  .join('\n'));
    } catch (const std::exception& error) {
        write_error(error);
    }
}

void StudioPage::open_latest_log() {
    if (identifier_.empty()) return;
    try {
        // `checked_path` keeps the result under the instance directory. A log that does not exist
        // yet gets a message instead of a file-manager call.
        const std::filesystem::path log = core::checked_path(instances_.path_for(identifier_), "logs/latest.log");
        if (!std::filesystem::is_regular_file(log)) {
            write("latest.log ещё не создан.");
            return;
        }
        open_(log);
    } catch (const std::exception& error) {
        write_error(error);
    }
}

void StudioPage::copy_output() {
    QApplication::clipboard()->setText(output_->toPlainText());
}

// The captured `const char*` points into the static `PROJECT_FOLDERS` array, so it stays valid for
// as long as the menu's actions live.
void StudioPage::build_files_menu() {
    files_menu_ = new QMenu(this);
    for (const char* folder : PROJECT_FOLDERS)
        files_menu_->addAction(folder, this, [this, folder] { open_project_folder(folder); });
}

void StudioPage::show_files_menu() {
    // `exec` blocks until the menu closes. The menu opens at the page's centre, mapped to screen
    // coordinates.
    if (!identifier_.empty()) files_menu_->exec(mapToGlobal(rect().center()));
}

void StudioPage::open_project_folder(const char* folder) {
    if (identifier_.empty()) return;
    try {
        const std::filesystem::path path = core::checked_path(instances_.path_for(identifier_), folder);
        // Creates the folder first so that the file manager always receives an existing path.
        std::filesystem::create_directories(path);
        open_(path);
    } catch (const std::exception& error) {
        write_error(error);
    }
}

void StudioPage::choose_asset(const std::string& key) {
    // The key "video" gets the video filter; every other asset key gets the image filter.
    const QString chosen =
        prompter_.open_file(this, "Ресурс презентации", {},
                            key == "video" ? "Видео (*.mp4 *.webm)" : "Изображения (*.png *.jpg *.jpeg *.webp)");
    // A cancelled dialog returns an empty string and leaves the field as it was. Setting the text
    // fires `textChanged`, which marks the project dirty. `at` throws for a key the form has no
    // field for.
    if (!chosen.isEmpty()) form_->assets.at(key)->setText(chosen);
}

// The confirmation shows the version, the channel and the counts of added, removed and changed
// files. The export runs only after "Да". `export_pack` then checks `busy_` and saves again before
// it asks anything.
void StudioPage::local_release() {
    if (busy_ || !save()) return;
    try {
        const studio::ProjectChanges changes = service_.changes(identifier_);
        const QString text = QStringList{"Версия: " + form_->version->text(),
                                         "Канал: " + form_->channel->currentText(),
                                         "Локальный кандидат без официальной подписи.",
                                         QString("added: %1").arg(static_cast<qsizetype>(changes.added.size())),
                                         QString("removed: %1").arg(static_cast<qsizetype>(changes.removed.size())),
                                         QString("changed: %1").arg(static_cast<qsizetype>(changes.changed.size()))}
                                 .join('\n');
        if (!prompter_.confirm(this, "Проверка перед сборкой", text, "Да", "Нет")) return;
    } catch (const std::exception& error) {
        write_error(error);
        return;
    }
    export_pack(form_->kind->currentText() == "server");
}

// Returns the chosen path only when nothing exists there yet. Cancelling gives nullopt, and so
// does an existing name, after a warning that is also written to the output.
std::optional<std::filesystem::path> StudioPage::destination(const QString& title, const QString& proposed,
                                                             const QString& filters) {
    const QString chosen = prompter_.save_file(this, title, proposed, filters);
    if (chosen.isEmpty()) return std::nullopt;
    const std::filesystem::path path = core::path_from_utf8(chosen.toStdString());
    std::error_code error;
    // `symlink_status` looks at the link itself, so a link counts as existing even when its target
    // is missing. The error_code overload does not throw.
    if (std::filesystem::exists(std::filesystem::symlink_status(path, error))) {
        const QString refusal = "Файл уже существует: " + chosen +
                                "\nВыберите другое имя: существующий файл не "
                                "перезаписывается.";
        prompter_.message(this, MessageKind::warning, title, refusal);
        write(refusal);
        return std::nullopt;
    }
    return path;
}

}  // namespace korva::ui::pages
