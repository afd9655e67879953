/*
 * Implements the studio page. It builds the workspace (project list, editor tabs, action grid,
 * output), saves projects, tracks unsaved edits and runs long operations on a worker thread. The
 * flow is: `save` merges the form and the edited sides into the project file under
 * `project_write_`. `run_background` runs one job at a time with its own StudioService and sends
 * the resulting text back as `operation_done` or `operation_failed`. `finish_background` then
 * reloads the project and writes the text. `busy_` blocks a second job until the first finishes.
 * `filling_` keeps programmatic fills from marking the page dirty.
 */
#include "ui/pages/studio_page.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

#include <exception>
#include <utility>

#include "app/platform.h"
#include "core/errors.h"
#include "ui/core/prompter.h"
#include "ui/core/qt_text.h"
#include "ui/pages/studio_form.h"
#include "ui/pages/studio_tabs.h"
#include "ui/platform/page_parts.h"
#include "ui/platform/world_page.h"

namespace korva::ui::pages {
namespace {

// The state label shows this after every save and when the page is first built.
constexpr const char* DRAFT_STATE = "Локальный черновик";

// The twelve workspace buttons, four per row, in grid order.
constexpr std::array<const char*, 12> ACTIONS = {"Сохранить",
                                                 "Проверить",
                                                 "Изменения файлов",
                                                 "Тестовый запуск",
                                                 "Результат запуска",
                                                 "Открыть latest.log",
                                                 "Скопировать результат",
                                                 "Файлы проекта…",
                                                 "Создать локальный релиз",
                                                 "Подготовить к публикации…",
                                                 "Client ZIP",
                                                 "Server ZIP"};

// A tab's content that scrolls on its own, so the tallest tab does not set the editor's height.
QScrollArea* scrolling(QWidget* content) {
    auto* area = new QScrollArea;
    // The content is resized to the area's width, so only a vertical scroll bar appears.
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidget(content);
    return area;
}

// The workspace takes the height its scroll area offers, down to its minimum: answering a height
// for its width (as its wrapped labels would make it), it would be given its preferred height and
// push the buttons and the output out of view.
class Workspace : public QWidget {
public:
    int heightForWidth(int) const override { return -1; }
};

QLabel* plain_label(const QString& text, const char* object_name, QWidget* parent) {
    QLabel* shown = platform::label(text, object_name, parent);
    // Plain text so that names and paths from projects are never read as rich-text markup.
    shown->setTextFormat(Qt::PlainText);
    shown->setWordWrap(true);
    return shown;
}

}  // namespace

// The service starts with "player" capabilities until `set_mode` or `set_role` changes them.
// Submission packages are kept in ".korva-submissions" under the instances root.
StudioPage::StudioPage(const instances::InstanceService& instances, Prompter& prompter, QWidget* parent)
    : QWidget(parent),
      instances_(instances),
      prompter_(prompter),
      service_(instances, studio::Capabilities("player")),
      submissions_(instances.root() / ".korva-submissions"),
      form_(std::make_unique<StudioForm>()) {
    // `open_latest_log` and `open_project_folder` open paths through this callable member rather
    // than calling the platform function directly.
    open_ = [](const std::filesystem::path& path) { app::open_in_file_manager(path); };
    setObjectName("studioPage");
    stack_ = new QStackedWidget(this);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The workspace must exist before `connect_dirty_marks`, `build_files_menu` and
    // `apply_capabilities`, which use the form's widgets, the review tab and `tabs_`.
    scroll->setWidget(build_workspace());
    stack_->addWidget(scroll);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(stack_);
    connect_dirty_marks();
    build_files_menu();
    // Both signals are emitted from the callback the worker delivers. Each one ends in
    // `finish_background`, with this page as the connection's context.
    connect(this, &StudioPage::operation_done, this, [this](const QString& text) { finish_background(true, text); });
    connect(this, &StudioPage::operation_failed, this, [this](const QString& text) { finish_background(false, text); });
    apply_capabilities(service_.capabilities());
}

StudioPage::~StudioPage() {
    // Stops and joins the worker before the members are destroyed, because a running job captures
    // `this` and a reference to the instance service.
    worker_.stop_and_join();
}

QWidget* StudioPage::build_workspace() {
    auto* workspace = new Workspace;
    workspace->setObjectName("pageBody");
    auto* column = new QVBoxLayout(workspace);
    column->setContentsMargins(28, 24, 28, 24);
    column->setSpacing(10);
    column->addWidget(plain_label("KORVA STUDIO · ЛОКАЛЬНЫЕ ПРОЕКТЫ", "pageTitle", workspace));
    column->addWidget(
        plain_label("Проекты используют сборки библиотеки. Здесь готовится локальный submission "
                    "package; публикацию выполняет только будущий trusted backend.",
                    "muted", workspace));
    // This stays the statistics text until a project fills it.
    statistics_ = plain_label("Создайте проект или импортируйте сборку в библиотеку.", "studioStatistics", workspace);
    state_ = plain_label(DRAFT_STATE, "muted", workspace);
    column->addWidget(statistics_);
    column->addWidget(state_);
    auto* top = new QHBoxLayout;
    QPushButton* create = platform::button("+ Новый проект", workspace);
    connect(create, &QPushButton::clicked, this, &StudioPage::new_project);
    filter_ = new QLineEdit(workspace);
    filter_->setPlaceholderText("Найти проект…");
    top->addWidget(create);
    top->addWidget(filter_, 1);
    column->addLayout(top);

    auto* row = new QHBoxLayout;
    projects_ = new QListWidget(workspace);
    projects_->setObjectName("studioProjects");
    projects_->setMaximumWidth(280);
    tabs_ = new QTabWidget(workspace);
    tabs_->addTab(scrolling(form_->build_release_tab()), "Проект и релиз");
    tabs_->addTab(scrolling(form_->build_presentation_tab()), "Презентация");
    sides_ = new ModSidesTab;
    tabs_->addTab(scrolling(sides_), "Состав пакета");
    review_ = new ReviewTab;
    // The review tab is added without `scrolling`, unlike the other three tabs.
    tabs_->addTab(review_, "Review");
    // The editor gives way first: its tabs scroll, so the buttons and the output stay in view in a
    // 1366 × 768 window.
    tabs_->setMinimumHeight(180);
    row->addWidget(projects_);
    row->addWidget(tabs_, 1);
    // The editor and the output share what the fixed rows leave.
    column->addLayout(row, 3);
    column->addWidget(build_actions());
    output_ = new QPlainTextEdit(workspace);
    output_->setObjectName("studioOutput");
    output_->setReadOnly(true);
    output_->setMinimumHeight(120);
    column->addWidget(output_, 2);

    connect(projects_, &QListWidget::currentRowChanged, this, &StudioPage::select_row);
    connect(filter_, &QLineEdit::textChanged, this, &StudioPage::apply_filter);
    connect(sides_->mods(), &QListWidget::currentRowChanged, this, &StudioPage::show_current_side);
    connect(sides_->side(), &QComboBox::textActivated, this, &StudioPage::side_chosen);
    // Button `index` classifies the selected mods as `BULK_SIDES[index].second`, so the buttons
    // and that table share one order.
    for (std::size_t index = 0; index < BULK_SIDES.size(); ++index)
        connect(sides_->bulk()[index], &QPushButton::clicked, this,
                [this, index] { classify_selected(BULK_SIDES[index].second); });
    connect(sides_->automatic(), &QPushButton::clicked, this, &StudioPage::auto_classify);
    for (const auto& [key, pressed] : form_->asset_buttons)
        connect(pressed, &QPushButton::clicked, this, [this, key = key] { choose_asset(key); });
    connect(form_->preview, &QPushButton::clicked, this, &StudioPage::open_preview);
    connect(review_->open(), &QPushButton::clicked, this, &StudioPage::import_for_review);
    connect(review_->request_changes(), &QPushButton::clicked, this, [this] { decide("request_changes"); });
    connect(review_->approve(), &QPushButton::clicked, this, [this] { decide("approve"); });
    connect(review_->reject(), &QPushButton::clicked, this, [this] { decide("reject"); });
    return workspace;
}

QWidget* StudioPage::build_actions() {
    auto* grid_widget = new QWidget;
    auto* grid = new QGridLayout(grid_widget);
    grid->setContentsMargins(0, 0, 0, 0);
    // `handlers[i]` runs for `ACTIONS[i]`. Reordering one list needs the same change in the other.
    const std::array<std::function<void()>, ACTIONS.size()> handlers = {[this] { save(); },
                                                                        [this] { validate(); },
                                                                        [this] { list_changes(); },
                                                                        [this] { test_launch(); },
                                                                        [this] { launch_result(); },
                                                                        [this] { open_latest_log(); },
                                                                        [this] { copy_output(); },
                                                                        [this] { show_files_menu(); },
                                                                        [this] { local_release(); },
                                                                        [this] { prepare_submission(); },
                                                                        [this] { export_pack(false); },
                                                                        [this] { export_pack(true); }};
    for (std::size_t index = 0; index < ACTIONS.size(); ++index) {
        QPushButton* pressed = platform::button(ACTIONS[index], grid_widget);
        connect(pressed, &QPushButton::clicked, this, handlers[index]);
        // Four buttons per row: index 9, "Подготовить к публикации…", goes to row 2, column 1.
        grid->addWidget(pressed, static_cast<int>(index / 4), static_cast<int>(index % 4));
    }
    return grid_widget;
}

void StudioPage::connect_dirty_marks() {
    // `filling_` keeps the fills done in code from counting as edits.
    const auto edited = [this] {
        if (!filling_) mark_dirty();
    };
    // `textEdited` fires only on user typing. The asset fields use `textChanged` instead, so a
    // path set by `choose_asset` also counts as an edit.
    for (QLineEdit* field : {form_->name, form_->version}) connect(field, &QLineEdit::textEdited, this, edited);
    for (const auto& [key, field] : form_->metadata) connect(field, &QLineEdit::textEdited, this, edited);
    for (const auto& [key, field] : form_->assets) connect(field, &QLineEdit::textChanged, this, edited);
    // `activated` fires only on user choice, not on the `setCurrentIndex` calls in `fill`.
    for (QComboBox* choice : {form_->channel, form_->kind}) connect(choice, &QComboBox::activated, this, edited);
    // `QPlainTextEdit::textChanged` also fires on `setPlainText`, so these two boxes rely on the
    // `filling_` check.
    for (QPlainTextEdit* box : {form_->description, form_->changelog})
        connect(box, &QPlainTextEdit::textChanged, this, edited);
}

// Finds a button by its label among all child buttons and returns the first match in
// `findChildren` order. It returns nullptr when no label matches.
QPushButton* StudioPage::action(const QString& text) const {
    for (QPushButton* pressed : findChildren<QPushButton*>())
        if (pressed->text() == text) return pressed;
    return nullptr;
}

void StudioPage::set_mode(bool creator) {
    apply_capabilities(studio::Capabilities(creator ? "creator" : "player"));
}

void StudioPage::set_role(const QString& role, bool authenticated_authority) {
    // Only these four roles are accepted. Any other role throws before the capabilities change.
    if (role != "admin" && role != "player" && role != "creator" && role != "reviewer")
        throw ValueError("Unknown Studio role");
    apply_capabilities(studio::Capabilities(role.toStdString(), authenticated_authority));
}

void StudioPage::apply_capabilities(const studio::Capabilities& capabilities) {
    service_.set_capabilities(capabilities);
    // The review tab is visible only for capabilities that can review. Its inbox is filled only
    // when it is shown.
    const bool reviewer = capabilities.can_review_submission();
    tabs_->setTabVisible(tabs_->indexOf(review_), reviewer);
    if (reviewer) fill_inbox();
}

void StudioPage::write(const QString& text) {
    output_->setPlainText(text);
}

void StudioPage::write_error(const std::exception& error) {
    write(qs(error.what()));
}

void StudioPage::mark_dirty() {
    dirty_ = true;
    state_->setText("● Несохранённые изменения");
}

void StudioPage::set_clean(const QString& state_text) {
    dirty_ = false;
    // A clean state also drops the side edits still waiting for a save.
    edited_sides_.clear();
    state_->setText(state_text);
}

bool StudioPage::save() {
    // Without a project there is nothing to save; this returns false without a message, and
    // callers such as `test_launch` stop.
    if (identifier_.empty()) return false;
    try {
        // The worker may have written the file since it was loaded (sides, a baseline): the editor's
        // values go onto the file as it is now, under the same lock the worker writes with.
        std::lock_guard lock(*project_write_);
        core::Json current = service_.load(identifier_);
        form_->store(current);
        // Makes sure `mod_sides` is an object before the edited sides are written into it by file
        // name.
        if (!current.contains("mod_sides") || !current["mod_sides"].is_object())
            current["mod_sides"] = core::Json::object();
        for (const auto& [file, side] : edited_sides_) current["mod_sides"][file] = side;
        service_.save(identifier_, current);
        // The merged object becomes `project_`, so the page matches the file that was just
        // written.
        project_ = std::move(current);
    } catch (const std::exception& error) {
        write_error(error);
        // On failure the page stays dirty and the error is shown in the output.
        return false;
    }
    set_clean(DRAFT_STATE);
    write("Черновик сохранён локально.");
    return true;
}

bool StudioPage::may_leave() {
    // The preview world is released first, whatever the answer below, even when leaving is then
    // cancelled.
    if (preview_world_) preview_world_->release();
    if (!dirty_ || identifier_.empty()) return true;
    switch (prompter_.ask_save(this, "Несохранённые изменения", "Сохранить изменения проекта?")) {
        case SaveAnswer::save:
            return save();
        case SaveAnswer::discard:
            // Discarding clears the dirty flag and the side edits, then reloads the project from
            // disk.
            dirty_ = false;
            edited_sides_.clear();
            reload_project();
            return true;
        case SaveAnswer::cancel:
            break;
    }
    return false;
}

void StudioPage::run_background(Work work, std::function<void()> then) {
    // Only one job runs at a time; a call made while busy is dropped without a message.
    if (busy_) return;
    busy_ = true;
    then_ = std::move(then);
    write("Операция выполняется по реальным файлам…");
    // The hook, the capabilities and the id are copied at the start, so changes made on the UI
    // thread afterwards do not reach the running job. The worker builds its own StudioService from
    // these values instead of using `service_`.
    worker_.start([this, work = std::move(work), hook = work_hook_, capabilities = service_.capabilities(),
                   id = identifier_, &instances = instances_](const platform::WorkerSet::Handle& handle) {
        // `work_hook_`, when set, runs on the worker before the job itself.
        if (hook) hook();
        bool succeeded = false;
        QString text;
        try {
            const studio::StudioService studio(instances, capabilities);
            text = work(studio, id);
            succeeded = true;
        } catch (const std::exception& error) {
            // Any std::exception becomes the failure text; its message is what the output shows.
            text = qs(error.what());
        }
        // The result goes back through the handle with this page as its receiver. The callback
        // emits the signal that ends in `finish_background`.
        handle.deliver(this, [this, succeeded, text] {
            if (succeeded)
                emit operation_done(text);
            else
                emit operation_failed(text);
        });
    });
}

void StudioPage::finish_background(bool succeeded, const QString& text) {
    busy_ = false;
    // `then_` is taken out before it runs. A `then` that starts another job can then set its own
    // follow-up without this one overwriting it, and `busy_` is already false so that job can
    // start.
    std::function<void()> then = std::exchange(then_, {});
    // Only a successful job reloads the project, and only then does the follow-up run. A failure
    // just shows its text.
    if (succeeded) reload_project();
    write(text);
    if (succeeded && then) then();
}

}  // namespace korva::ui::pages
