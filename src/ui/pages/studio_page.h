#pragma once
// The creator's workspace: the user instances as projects, their release data, presentation and
// mod sides, validation, file changes, test launches, client and server packs, a preview as a
// world page, local submission packages and, for a reviewer, the inbox of imported packages.
//
// Long work (validation, change listing, automatic sides, pack export, submission packages,
// previews and review imports) runs on the page's one worker, one at a time, on a copy of the
// capabilities and the project id; its result comes back through the page's signals. The worker
// and the window thread never write the project file at once, and no result or reload discards
// what the creator has not saved yet.

#include <QString>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/json.h"
#include "instances/instance_store.h"
#include "studio/studio_service.h"
#include "studio/submission_repository.h"
#include "ui/platform/worker_set.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTabWidget;

namespace korva::ui {
class Prompter;
}

namespace korva::ui::platform {
class WorldPage;
}

namespace korva::ui::pages {

struct StudioForm;
class ModSidesTab;
class ReviewTab;

class StudioPage : public QWidget {
    Q_OBJECT

public:
    StudioPage(const instances::InstanceService& instances, Prompter& prompter, QWidget* parent = nullptr);
    ~StudioPage() override;

    // "creator" capabilities when true, "player" when false.
    void set_mode(bool creator);
    // For a host that knows an authenticated role: "admin", "player", "creator" or "reviewer";
    // throws ValueError "Unknown Studio role" for any other.
    void set_role(const QString& role, bool authenticated_authority = false);
    // Lists the projects again and selects `select_id` when listed, else the first; a failure is
    // written to the output.
    void refresh(const std::string& select_id = {});
    // Whether the page may be left now; asks about unsaved edits.
    bool may_leave();

    // Opens files and folders (with the system's default application unless replaced).
    void set_opener(std::function<void(const std::filesystem::path&)> opener) { open_ = std::move(opener); }
    // Called on the worker's thread before each background work (tests watch the thread).
    void set_work_hook(std::function<void()> hook) { work_hook_ = std::move(hook); }
    bool busy() const { return busy_; }
    bool dirty() const { return dirty_; }
    const std::string& project_id() const { return identifier_; }
    const core::Json& project() const { return project_; }

    QListWidget* projects() const { return projects_; }
    QLineEdit* filter() const { return filter_; }
    QLabel* statistics() const { return statistics_; }
    QLabel* state_line() const { return state_; }
    QPlainTextEdit* output() const { return output_; }
    QTabWidget* tabs() const { return tabs_; }
    const StudioForm& form() const { return *form_; }
    ModSidesTab* sides() const { return sides_; }
    ReviewTab* review() const { return review_; }
    // The menu of "Файлы проекта…": one entry per project folder.
    QMenu* files_menu() const { return files_menu_; }
    QStackedWidget* stack() const { return stack_; }
    platform::WorldPage* preview_page() const { return preview_world_; }
    // The workspace button with this text, or none.
    QPushButton* action(const QString& text) const;

signals:
    void test_launch_requested(const QString& id);
    void operation_done(const QString& message);
    void operation_failed(const QString& message);

private:
    // Background work: runs on the worker with its own studio service; answers the result text.
    using Work = std::function<QString(const studio::StudioService& studio, const std::string& id)>;

    QWidget* build_workspace();
    QWidget* build_actions();
    void connect_dirty_marks();
    void apply_capabilities(const studio::Capabilities& capabilities);

    void write(const QString& text);
    void write_error(const std::exception& error);
    void mark_dirty();
    void set_clean(const QString& state_text);

    // Projects (studio_projects.cpp).
    void new_project();
    void select_row(int row);
    void load_selected(const std::string& id);
    void reload_project();
    void apply_filter();
    QString publication_state(const std::string& id) const;

    // Saving; false when nothing was saved (the reason is in the output).
    bool save();

    // Sides (studio_sides.cpp).
    void show_current_side();
    void side_chosen(const QString& side);
    void classify_selected(const QString& side);
    void auto_classify();

    // Background work (studio_page.cpp).
    // `then` runs on the window thread after a success, once the project is reloaded.
    void run_background(Work work, std::function<void()> then = {});
    void finish_background(bool succeeded, const QString& text);

    // Actions (studio_actions.cpp, studio_export.cpp, studio_submission.cpp, studio_preview.cpp,
    // studio_review.cpp).
    void validate();
    void list_changes();
    void test_launch();
    void launch_result();
    void open_latest_log();
    void copy_output();
    void build_files_menu();
    void show_files_menu();
    void open_project_folder(const char* folder);
    void local_release();
    void choose_asset(const std::string& key);
    void export_pack(bool server);
    void prepare_submission();
    void open_preview();
    void close_preview();
    void fill_inbox();
    void import_for_review();
    void decide(const char* decision);
    // A destination chosen by the creator, or none (asked once; an existing file is refused).
    std::optional<std::filesystem::path> destination(const QString& title, const QString& proposed,
                                                     const QString& filters);

    const instances::InstanceService& instances_;
    Prompter& prompter_;
    studio::StudioService service_;
    studio::LocalSubmissionRepository submissions_;
    std::string identifier_;
    core::Json project_ = core::Json::object();
    // Side choices made in the editor since the last save, kept over every reload.
    std::map<std::string, std::string> edited_sides_;
    bool dirty_ = false;
    bool busy_ = false;
    bool filling_ = false;  // the page is filling its own fields: no edit
    std::function<void()> work_hook_;
    std::function<void(const std::filesystem::path&)> open_;
    std::function<void()> then_;
    // Held by whoever writes the project file: the worker during its writes, the window while saving
    // or classifying.
    std::shared_ptr<std::mutex> project_write_ = std::make_shared<std::mutex>();

    QStackedWidget* stack_ = nullptr;
    QListWidget* projects_ = nullptr;
    QLineEdit* filter_ = nullptr;
    QLabel* statistics_ = nullptr;
    QLabel* state_ = nullptr;
    QPlainTextEdit* output_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    std::unique_ptr<StudioForm> form_;
    ModSidesTab* sides_ = nullptr;
    ReviewTab* review_ = nullptr;
    QMenu* files_menu_ = nullptr;
    QWidget* preview_ = nullptr;
    platform::WorldPage* preview_world_ = nullptr;
    platform::WorkerSet worker_;  // last: stopped and joined before the rest goes
};

}  // namespace korva::ui::pages
