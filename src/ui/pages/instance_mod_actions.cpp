// The instances page's mod actions: toggling, removing and adding local JARs, and searching,
// installing and updating Modrinth mods.
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>

#include <filesystem>

#include "core/path_text.h"
#include "ui/core/prompter.h"
#include "ui/core/qt_text.h"
#include "ui/pages/instance_page.h"

namespace korva::ui::pages {
namespace {

namespace fs = std::filesystem;

// Equals `ID_ROLE` on the page, under which `show_mods` stores each row's mod file name.
constexpr int MOD_FILE_ROLE = Qt::UserRole;

// The result of a JAR import: how many files were added before any failure, and the name and
// message of the failing file; an empty `error` means every file was added.
struct JarsAdded {
    int added = 0;
    QString failed_file;
    QString error;
};

// A Modrinth answer: the results, or an error message that, when set, leaves the results unused.
struct SearchAnswer {
    std::vector<instances::ModSearchResult> results;
    QString error;
};

}  // namespace

// Runs on the window thread. It finds the current row's file in `current_`, flips its enabled flag
// through the service, and takes the returned record as the new `current_`; a file not in the
// record changes nothing.
void InstancePage::toggle_mod() {
    if (!current_ || !mods_->currentItem()) return;
    const std::string filename = mods_->currentItem()->data(MOD_FILE_ROLE).toString().toStdString();
    const int row = mods_->currentRow();
    try {
        for (const instances::InstalledMod& mod : current_->installed_mods) {
            if (mod.filename != filename) continue;
            current_ = service_.set_mod_enabled(current_->id, filename, !mod.enabled);
            break;
        }
    } catch (const std::exception& error) {
        fail(QString::fromUtf8(error.what()));
        return;
    }
    // `show_mods` clears the list, so the row chosen before is selected again afterwards.
    show_mods();
    mods_->setCurrentRow(row);
}

void InstancePage::remove_mods() {
    if (!current_) return;
    const QList<QListWidgetItem*> chosen = mods_->selectedItems();
    if (chosen.isEmpty()) return;
    if (!prompter_.confirm(this, "Удаление", QString("Удалить выбранные моды (%1) из сборки?").arg(chosen.size()), "Да",
                           "Нет"))
        return;
    // Removal stops at the first failure, and the mods removed before it stay removed; the reload
    // below runs either way.
    try {
        for (QListWidgetItem* row : chosen)
            service_.remove_mod(current_->id, row->data(MOD_FILE_ROLE).toString().toStdString());
    } catch (const std::exception& error) {
        fail(QString::fromUtf8(error.what()));
    }
    refresh(current_id());
}

void InstancePage::add_jars() {
    if (!current_) return;
    const QStringList files = prompter_.open_files(this, "Локальные моды", {}, "Minecraft mods (*.jar)");
    if (files.isEmpty()) return;
    // The id is copied now, because `current_` can change before the worker starts.
    const std::string id = current_->id;
    // Each file is copied and hashed: on a worker, one after another, stopping at the first that
    // fails with the earlier ones kept.
    run_task(
        "add_jar",
        [this, id, files] {
            JarsAdded outcome;
            for (const QString& file : files) {
                try {
                    transfer_.import_jar(id, core::path_from_utf8(file.toStdString()));
                } catch (const std::exception& error) {
                    outcome.failed_file = QFileInfo(file).fileName();
                    outcome.error = QString::fromUtf8(error.what());
                    break;
                }
                ++outcome.added;
            }
            return outcome;
        },
        [this](const JarsAdded& outcome) {
            // On success, `task_done` reaches `done`, which reloads the page and shows the count.
            if (outcome.error.isEmpty()) {
                emit bridge_->task_done(QString("Добавлено модов: %1.").arg(outcome.added));
                return;
            }
            // `fail` does not reload, so the files added before the failure are shown by
            // refreshing first.
            refresh(current_id());
            fail(QString("Не удалось добавить «%1»: %2\nДобавлено модов: %3.")
                     .arg(outcome.failed_file, outcome.error)
                     .arg(outcome.added));
        });
}

void InstancePage::search_modrinth() {
    if (!current_) return;
    // The instance and query are copied on the window thread, so the worker reads neither
    // `current_` nor the search field.
    const instances::UserInstance instance = *current_;
    const std::string query = search_field_->text().trimmed().toStdString();
    auto probe = probe_;
    // Only the latest query's answer is shown: an earlier one arriving late is dropped.
    search_worker_.run(
        [this, instance, query, probe] {
            SearchAnswer answer;
            try {
                if (probe) probe("search");
                answer.results = provider_.search(query, instance.minecraft_version, instance.loader);
            } catch (const std::exception& error) {
                answer.error = QString::fromUtf8(error.what());
            }
            return answer;
        },
        [this](const SearchAnswer& answer) {
            // A failed search keeps the previous results listed.
            if (!answer.error.isEmpty()) {
                fail(answer.error);
                return;
            }
            // `search_results_` stays in the same order as the rows of `results_`, which
            // `install_selected` relies on when it indexes by row.
            search_results_ = answer.results;
            results_->clear();
            for (const instances::ModSearchResult& hit : search_results_)
                results_->addItem(qs(hit.title) + "\n" + qs(hit.description));
        });
}

void InstancePage::install_selected() {
    const int row = results_->currentRow();
    // Nothing happens without an instance or a valid row in the current results.
    if (!current_ || row < 0 || row >= static_cast<int>(search_results_.size())) return;
    const std::string id = current_->id;
    const std::string project = search_results_[static_cast<std::size_t>(row)].project_id;
    run_task(
        "resolve",
        [this, id, project] {
            // The record is loaded again from the store, so the version and loader are the stored
            // ones.
            const instances::UserInstance instance = service_.load(id);
            return provider_.resolve(project, instance.minecraft_version, instance.loader);
        },
        [this, id, project](const std::vector<core::Json>& plan) { confirm_install(id, project, plan); });
}

void InstancePage::confirm_install(const std::string& id, const std::string& project_id,
                                   const std::vector<core::Json>& plan) {
    QStringList lines{"Будут установлены мод и обязательные зависимости:"};
    for (const core::Json& version : plan) {
        // Reads a string field of a planned version, or gives an empty text when the key is
        // missing or not a string. A version with only `"project_id": "abc"` is listed as "abc".
        const auto text = [&](const char* key) {
            const auto it = version.find(key);
            return it != version.end() && it->is_string() ? qs(it->get<std::string>()) : QString();
        };
        const QString name = text("name");
        lines << (name.isEmpty() ? text("project_id") : name);
    }
    if (!prompter_.confirm(this, "Установить всё", lines.join("\n"), "Да", "Нет")) return;
    // The retention is read on the window thread when the install is confirmed, and the worker
    // gets that copy.
    const int retention = backup_retention_;
    run_task(
        "install",
        [this, id, project_id, plan, retention] {
            const instances::ModInstaller installer(service_, provider_, retention);
            return installer.install(id, project_id, {}, plan).size();
        },
        [this](std::size_t count) { emit bridge_->task_done(QString("Установлено модов: %1").arg(count)); });
}

void InstancePage::check_updates() {
    if (!current_) return;
    const std::string id = current_->id;
    const int retention = backup_retention_;
    run_task(
        "updates",
        [this, id, retention]() -> std::optional<std::size_t> {
            const instances::ModInstaller installer(service_, provider_, retention);
            // An empty optional means there was nothing to update, which gets its own message and
            // no reload.
            if (installer.available_updates(id).empty()) return std::nullopt;
            return installer.update_all(id).size();
        },
        [this](const std::optional<std::size_t>& updated) {
            if (!updated) {
                prompter_.message(this, MessageKind::information, "KORVA Launcher", "Все моды уже актуальны.");
                return;
            }
            emit bridge_->task_done(QString("Обновлено модов: %1").arg(*updated));
        });
}

}  // namespace korva::ui::pages
