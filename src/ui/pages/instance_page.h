#pragma once
// The player's library of own instances: the list, one instance's overview, mods, Modrinth
// search, folders, settings, history and snapshots, and every operation on them. Whatever reads
// or copies files (loading a record, adding JARs, copies, archives, snapshots, Modrinth) runs on
// tracked worker threads and reports on the window thread; the copies of a whole instance are
// refused while another runs on the same instance. The page never starts the game: it asks its
// host through `launch_requested`.

#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "instances/backup_service.h"
#include "instances/instance_store.h"
#include "instances/mod_installer.h"
#include "instances/modrinth_provider.h"
#include "instances/transfer_service.h"
#include "ui/pages/instance_bridge.h"
#include "ui/pages/instance_details.h"
#include "ui/platform/page_worker.h"
#include "ui/platform/worker_set.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTabWidget;

namespace korva::ui {
class Prompter;
}

namespace korva::ui::pages {

class InstancePage : public QWidget {
    Q_OBJECT

public:
    // `provider`: the Modrinth client (the default one when none is given).
    InstancePage(instances::InstanceService& service, Prompter& prompter, QWidget* parent = nullptr,
                 std::optional<instances::ModrinthProvider> provider = std::nullopt);
    ~InstancePage() override;

    // Reloads the list and selects `select_id` when listed, else the first row.
    void refresh(const QString& select_id = {});
    // How many snapshots each backup made here keeps.
    void set_backup_retention(int retention) { backup_retention_ = retention; }
    int backup_retention() const { return backup_retention_; }

    // The actions the host also offers from its own menus.
    void create_instance();
    void import_zip();

    // Called on the worker thread with the name of each task as it starts ("load", "add_jar",
    // "duplicate", "export", "relocate", …): tests see where work runs.
    void set_worker_probe(std::function<void(const char*)> probe) { probe_ = std::move(probe); }
    // Opens folders (the system file manager unless replaced).
    void set_folder_opener(std::function<void(const std::filesystem::path&)> opener) {
        open_folder_ = std::move(opener);
    }

    const std::optional<instances::UserInstance>& current() const { return current_; }
    InstanceBridge* bridge() const { return bridge_; }
    // Whether a selection, a search or any other task has not reported yet.
    bool working() const;

    QListWidget* instance_list() const { return list_; }
    QLineEdit* instance_filter() const { return filter_; }
    QStackedWidget* states() const { return states_; }
    QTabWidget* tabs() const { return tabs_; }
    QLabel* name_label() const { return name_; }
    QLabel* meta_label() const { return meta_; }
    QLabel* stats_label() const { return stats_; }
    QPushButton* play_button() const { return play_; }
    QPushButton* menu_button() const { return menu_button_; }
    QPushButton* discard_button() const { return discard_; }
    QMenu* menu() const { return menu_; }
    QListWidget* mod_list() const { return mods_; }
    QLineEdit* mod_filter() const { return mod_filter_; }
    QLineEdit* search_field() const { return search_field_; }
    QListWidget* search_list() const { return results_; }
    QListWidget* history_list() const { return history_; }
    QListWidget* snapshot_list() const { return snapshots_; }
    QSpinBox* memory_field() const { return memory_; }
    QLineEdit* java_field() const { return java_; }
    QLineEdit* jvm_field() const { return jvm_; }
    QLineEdit* folder_field() const { return folder_; }

    // The actions behind the buttons and the menu, for the host and tests.
    void play();
    void rename();
    void duplicate();
    void export_zip();
    void back_up();
    void restore_selected();
    void restore_from_menu();
    void delete_selected_snapshot();
    void delete_snapshot_from_menu();
    void hide();
    void delete_files();
    void change_folder();
    void save_settings();
    void import_folder();
    void toggle_mod();
    void remove_mods();
    void add_jars();
    void search_modrinth();
    void install_selected();
    void check_updates();
    // Opens a folder of the current instance (the instance's own when `relative` is empty),
    // creating it when asked.
    void open_folder_for(const std::string& relative, bool create = true);

signals:
    void launch_requested(const QString& id);

private:
    // Runs `work` on a worker thread, then `done(result)` on the window thread; a failure goes to
    // the warning box. `finished` runs on the window thread either way, first.
    template <class Work, class Done>
    void run_task(const char* name, Work work, Done done, std::function<void()> finished = {});
    // Marks a copy of `id` under way, or refuses (and says so) when one already is.
    bool begin_operation(const std::string& id);
    void end_operation(const std::string& id);

    QWidget* build_empty_state();
    QWidget* build_workspace();
    QWidget* build_overview();
    QWidget* build_mods_tab();
    QWidget* build_modrinth_tab();
    QWidget* build_files_tab();
    QWidget* build_settings_tab();
    QWidget* build_backups_tab();
    void build_menu();

    void select_row(int row);
    void show_details(const InstanceDetails& details);
    void show_mods();
    void show_snapshots(const std::vector<SnapshotEntry>& snapshots);
    void clear_details();
    void filter_rows(QListWidget* list, const QString& text);
    void fail(const QString& message);
    void done(const QString& message, const QString& select_id);
    void restore(const QString& file_name);
    void delete_snapshot(const QString& file_name);
    void relocate(const QString& destination, bool move_files);
    void write_archive(const instances::UserInstance& instance, const QString& destination);
    void confirm_install(const std::string& id, const std::string& project_id, const std::vector<core::Json>& plan);
    void confirm_backup(const std::string& id, const instances::DiskSummary& summary);
    void confirm_delete(const std::string& id, const instances::DiskSummary& summary);
    void confirm_folder_import(const QString& folder, const instances::TransferSummary& summary);
    QString current_id() const;
    // The snapshots' names, newest first; none (the failure shown) when they cannot be listed.
    std::optional<QStringList> snapshot_names();
    // A snapshot chosen from a list under `title`; none without an instance, snapshots or a choice.
    std::optional<QString> pick_snapshot(const QString& title, const QString& label);

    instances::InstanceService& service_;
    Prompter& prompter_;
    instances::ModrinthProvider provider_;
    instances::InstanceTransferService transfer_;
    int backup_retention_ = instances::DEFAULT_BACKUP_RETENTION;
    std::optional<instances::UserInstance> current_;
    std::filesystem::path current_dir_;
    std::vector<instances::ModSearchResult> search_results_;
    QSet<QString> copying_;
    int tasks_ = 0;
    std::function<void(const char*)> probe_;
    std::function<void(const std::filesystem::path&)> open_folder_;

    InstanceBridge* bridge_ = nullptr;
    QStackedWidget* states_ = nullptr;
    QListWidget* list_ = nullptr;
    QLineEdit* filter_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QLabel* name_ = nullptr;
    QLabel* meta_ = nullptr;
    QLabel* stats_ = nullptr;
    QPushButton* play_ = nullptr;
    QPushButton* discard_ = nullptr;
    QPushButton* menu_button_ = nullptr;
    QMenu* menu_ = nullptr;
    QListWidget* mods_ = nullptr;
    QLineEdit* mod_filter_ = nullptr;
    QLineEdit* search_field_ = nullptr;
    QListWidget* results_ = nullptr;
    QListWidget* history_ = nullptr;
    QListWidget* snapshots_ = nullptr;
    QSpinBox* memory_ = nullptr;
    QLineEdit* java_ = nullptr;
    QLineEdit* jvm_ = nullptr;
    QLineEdit* folder_ = nullptr;

    platform::PageWorker details_worker_{this};
    platform::PageWorker search_worker_{this};
    platform::WorkerSet workers_;  // last: stopped and joined before the rest goes
};

template <class Work, class Done>
void InstancePage::run_task(const char* name, Work work, Done done, std::function<void()> finished) {
    ++tasks_;
    auto probe = probe_;
    workers_.start([this, name, probe, work = std::move(work), done = std::move(done),
                    finished = std::move(finished)](const platform::WorkerSet::Handle& handle) {
        auto settle = [this, finished] {
            --tasks_;
            if (finished) finished();
        };
        try {
            if (probe) probe(name);
            if constexpr (std::is_void_v<decltype(work())>) {
                work();
                handle.deliver(this, [settle, done] {
                    settle();
                    done();
                });
            } else {
                auto result = work();
                handle.deliver(this, [settle, done, result = std::move(result)] {
                    settle();
                    done(result);
                });
            }
        } catch (const std::exception& error) {
            const QString message = QString::fromUtf8(error.what());
            handle.deliver(this, [this, settle, message] {
                settle();
                emit bridge_->task_failed(message);
            });
        }
    });
}

}  // namespace korva::ui::pages
