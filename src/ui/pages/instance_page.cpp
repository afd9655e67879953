/*
 * Builds the instances page and drives its selection. The constructor wires the bridge signals,
 * then builds a two-state stack: an empty-state invitation at index 0 and the workspace at index
 * 1, which holds the filtered instance list and the tabs. `refresh` lists instances synchronously
 * and rebuilds the list. `select_row` hands the loading of one record to `details_worker_`, and
 * `show_details` paints the result on the window thread; `current_` stays empty in between, so
 * actions that need an instance return early. Worker tasks report through `bridge_`: `task_done`
 * and `instance_ready` go to `done`, which refreshes and informs, and `task_failed` goes to
 * `fail`. `copying_` holds the ids of instances with a whole-instance operation under way.
 */
#include "ui/pages/instance_page.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/platform.h"
#include "core/path_policy.h"
#include "core/path_text.h"
#include "ui/core/prompter.h"
#include "ui/core/qt_text.h"
#include "ui/pages/instance_page_style.h"
#include "ui/pages/instance_texts.h"
#include "ui/platform/page_parts.h"

namespace korva::ui::pages {
namespace {

using platform::button;
using platform::label;

// The same role as `MOD_FILE_ROLE` in the mod actions, so the file names that `show_mods` stores
// here are what `toggle_mod` and `remove_mods` read back.
constexpr int ID_ROLE = Qt::UserRole;

// A label shown as plain text, so names and paths taken from records are never interpreted as rich
// text.
QLabel* plain(const QString& text, const char* object_name, QWidget* parent) {
    QLabel* shown = label(text, object_name, parent);
    shown->setTextFormat(Qt::PlainText);
    return shown;
}

}  // namespace

// `refresh` runs last because it touches the list, the filter, the labels and the stack, which the
// build steps above it create.
InstancePage::InstancePage(instances::InstanceService& service, Prompter& prompter, QWidget* parent,
                           std::optional<instances::ModrinthProvider> provider)
    : QWidget(parent),
      service_(service),
      prompter_(prompter),
      provider_(provider ? std::move(*provider) : instances::ModrinthProvider()),
      transfer_(service),
      open_folder_([](const std::filesystem::path& path) { app::open_in_file_manager(path); }) {
    setObjectName("instancePage");
    setStyleSheet(instance_page_style());
    bridge_ = new InstanceBridge(this);
    // `task_done` keeps the current selection, while `instance_ready` selects the instance the
    // task names, such as one just created.
    connect(bridge_, &InstanceBridge::task_done, this, [this](const QString& message) { done(message, current_id()); });
    connect(bridge_, &InstanceBridge::task_failed, this, &InstancePage::fail);
    connect(bridge_, &InstanceBridge::instance_ready, this,
            [this](const QString& id, const QString& message) { done(message, id); });
    // Progress text goes straight into the stats label and is replaced by the next `show_details`
    // unless `copying_` still holds that instance.
    connect(bridge_, &InstanceBridge::operation_progress, this, [this](const QString& text) { stats_->setText(text); });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, 24, 32, 32);
    column->setSpacing(14);
    column->addWidget(label("СБОРКИ", "instancePageTitle", this));
    column->addWidget(label("Личные изолированные версии Minecraft и моды", "muted", this));
    auto* notice = new QFrame(this);
    notice->setObjectName("instanceWarning");
    notice->setMaximumWidth(620);
    auto* notice_lines = new QVBoxLayout(notice);
    notice_lines->setContentsMargins(13, 9, 13, 9);
    notice_lines->addWidget(label("PRIVATE TEST", "instanceWarningTitle", notice));
    notice_lines->addWidget(label("Изменения пользовательских сборок сохраняются локально.", "muted", notice));
    column->addWidget(notice);
    // The stack order matters: `refresh` switches with index 0 for "no instances" and index 1 for
    // the workspace.
    states_ = new QStackedWidget(this);
    states_->addWidget(build_empty_state());
    states_->addWidget(build_workspace());
    column->addWidget(states_, 1);
    build_menu();
    refresh();
}

// Worker tasks deliver lambdas that capture `this`, so they are stopped and joined before any
// widget of the page is destroyed.
InstancePage::~InstancePage() {
    workers_.stop_and_join();
}

QWidget* InstancePage::build_empty_state() {
    auto* empty = new QFrame(this);
    empty->setObjectName("instanceEmpty");
    auto* column = new QVBoxLayout(empty);
    column->setContentsMargins(32, 32, 32, 70);
    column->addStretch(1);
    // Adds a widget to the column, centred horizontally at its natural size.
    auto centred = [column](QWidget* widget) { column->addWidget(widget, 0, Qt::AlignHCenter); };
    centred(label("◇", "emptyGlyph", empty));
    centred(label("Создайте свой первый мир", "emptyTitle", empty));
    QLabel* hint = label("Создайте отдельную Minecraft-сборку, выберите версию, загрузчик и моды.", "muted", empty);
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    column->addWidget(hint);
    column->addSpacing(12);
    QPushButton* create = button("+ СОЗДАТЬ СБОРКУ", empty);
    create->setObjectName("instanceCreate");
    create->setFixedSize(220, 46);
    QPushButton* import = button("Импортировать ZIP", empty);
    import->setFixedWidth(220);
    centred(create);
    centred(import);
    column->addStretch(1);
    connect(create, &QPushButton::clicked, this, &InstancePage::create_instance);
    connect(import, &QPushButton::clicked, this, &InstancePage::import_zip);
    return empty;
}

QWidget* InstancePage::build_workspace() {
    auto* workspace = new QFrame(this);
    workspace->setObjectName("instanceWorkspace");
    auto* row = new QHBoxLayout(workspace);
    row->setContentsMargins(0, 0, 0, 0);
    auto* left = new QWidget(workspace);
    left->setFixedWidth(285);
    auto* column = new QVBoxLayout(left);
    column->setContentsMargins(10, 12, 10, 12);
    filter_ = new QLineEdit(left);
    filter_->setPlaceholderText("Найти сборку…");
    list_ = new QListWidget(left);
    list_->setObjectName("instanceList");
    // Long names are cut at the edge rather than scrolled to.
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setTextElideMode(Qt::ElideRight);
    QPushButton* import_folder_button = button("Импорт папки…", left);
    QPushButton* create = button("+ Создать сборку", left);
    create->setObjectName("instanceCreate");
    QPushButton* import = button("Импортировать ZIP", left);
    column->addWidget(filter_);
    column->addWidget(list_, 1);
    column->addWidget(import_folder_button);
    column->addWidget(create);
    column->addWidget(import);
    row->addWidget(left);

    tabs_ = new QTabWidget(workspace);
    tabs_->setObjectName("instanceTabs");
    tabs_->addTab(build_overview(), "Обзор");
    tabs_->addTab(build_mods_tab(), "Моды");
    tabs_->addTab(build_modrinth_tab(), "Modrinth");
    tabs_->addTab(build_files_tab(), "Файлы");
    tabs_->addTab(build_settings_tab(), "Настройки");
    history_ = new QListWidget(tabs_);
    tabs_->addTab(history_, "Логи");
    tabs_->addTab(build_backups_tab(), "Резервные копии");
    row->addWidget(tabs_, 1);

    connect(filter_, &QLineEdit::textChanged, this, [this](const QString& text) { filter_rows(list_, text); });
    // User changes of the current row load that instance; `refresh` blocks this signal and calls
    // `select_row` itself.
    connect(list_, &QListWidget::currentRowChanged, this, &InstancePage::select_row);
    connect(import_folder_button, &QPushButton::clicked, this, &InstancePage::import_folder);
    connect(create, &QPushButton::clicked, this, &InstancePage::create_instance);
    connect(import, &QPushButton::clicked, this, &InstancePage::import_zip);
    return workspace;
}

QWidget* InstancePage::build_overview() {
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(28, 24, 28, 28);
    column->setSpacing(10);
    auto* head = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    name_ = plain("Выберите сборку", "instanceName", page);
    meta_ = plain("", "muted", page);
    titles->addWidget(name_);
    titles->addWidget(meta_);
    head->addLayout(titles, 1);
    menu_button_ = button("•••", page);
    menu_button_->setFixedSize(52, 40);
    head->addWidget(menu_button_, 0, Qt::AlignTop);
    column->addLayout(head);
    stats_ = plain("", "instanceStats", page);
    stats_->setWordWrap(true);
    column->addWidget(stats_);
    column->addStretch(1);
    play_ = button("ИГРАТЬ", page);
    play_->setObjectName("playLarge");
    play_->setFixedSize(220, 50);
    column->addWidget(play_, 0, Qt::AlignLeft);
    // Hidden until `show_details` finds an unfinished instance, and then shown in place of the
    // play button.
    discard_ = button("Удалить незавершённую сборку…", page);
    discard_->setVisible(false);
    column->addWidget(discard_, 0, Qt::AlignLeft);
    connect(play_, &QPushButton::clicked, this, &InstancePage::play);
    connect(discard_, &QPushButton::clicked, this, &InstancePage::delete_files);
    connect(menu_button_, &QPushButton::clicked, this,
            [this] { menu_->popup(menu_button_->mapToGlobal(menu_button_->rect().bottomRight())); });
    return page;
}

QWidget* InstancePage::build_mods_tab() {
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    mod_filter_ = new QLineEdit(page);
    mod_filter_->setPlaceholderText("Найти установленный мод…");
    mods_ = new QListWidget(page);
    // Several rows can be selected for `remove_mods`; `toggle_mod` acts only on the current row.
    mods_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    column->addWidget(mod_filter_);
    column->addWidget(mods_, 1);
    auto* actions = new QHBoxLayout;
    QPushButton* toggle = button("Включить / отключить", page);
    QPushButton* remove = button("Удалить мод", page);
    QPushButton* add = button("Добавить JAR", page);
    QPushButton* open = button("Открыть папку", page);
    for (QPushButton* action : {toggle, remove, add, open}) actions->addWidget(action);
    actions->addStretch(1);
    column->addLayout(actions);
    connect(mod_filter_, &QLineEdit::textChanged, this, [this](const QString& text) { filter_rows(mods_, text); });
    connect(toggle, &QPushButton::clicked, this, &InstancePage::toggle_mod);
    connect(remove, &QPushButton::clicked, this, &InstancePage::remove_mods);
    connect(add, &QPushButton::clicked, this, &InstancePage::add_jars);
    connect(open, &QPushButton::clicked, this, [this] { open_folder_for("mods", true); });
    return page;
}

QWidget* InstancePage::build_modrinth_tab() {
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    auto* query = new QHBoxLayout;
    search_field_ = new QLineEdit(page);
    search_field_->setPlaceholderText("Поиск на Modrinth");
    QPushButton* find = button("Найти", page);
    query->addWidget(search_field_, 1);
    query->addWidget(find);
    column->addLayout(query);
    results_ = new QListWidget(page);
    column->addWidget(results_, 1);
    auto* actions = new QHBoxLayout;
    QPushButton* install = button("Установить выбранный мод и зависимости", page);
    QPushButton* updates = button("Проверить обновления модов", page);
    actions->addWidget(install);
    actions->addWidget(updates);
    actions->addStretch(1);
    column->addLayout(actions);
    connect(find, &QPushButton::clicked, this, &InstancePage::search_modrinth);
    connect(search_field_, &QLineEdit::returnPressed, this, &InstancePage::search_modrinth);
    connect(install, &QPushButton::clicked, this, &InstancePage::install_selected);
    connect(updates, &QPushButton::clicked, this, &InstancePage::check_updates);
    return page;
}

QWidget* InstancePage::build_files_tab() {
    auto* page = new QWidget(this);
    auto* grid = new QGridLayout(page);
    // Each pair holds a button caption and the instance-relative folder that `open_folder_for`
    // opens, creating it when needed.
    const std::pair<const char*, const char*> folders[] = {
        {"Ресурс-паки", "resourcepacks"}, {"Шейдеры", "shaderpacks"}, {"Скриншоты", "screenshots"},
        {"Конфигурация", "config"},       {"Логи", "logs"},           {"Миры", "saves"}};
    int position = 0;
    for (const auto& [caption, folder] : folders) {
        QPushButton* open = button(caption, page);
        // Two buttons per row: position 3 ("Конфигурация") goes to row 1, column 1, and the six
        // entries fill rows 0 to 2.
        grid->addWidget(open, position / 2, position % 2);
        connect(open, &QPushButton::clicked, this,
                [this, folder = std::string(folder)] { open_folder_for(folder, true); });
        ++position;
    }
    // Rows 0 to 2 hold the buttons, so stretching row 3 keeps them packed at the top.
    grid->setRowStretch(3, 1);
    return page;
}

QWidget* InstancePage::build_backups_tab() {
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    snapshots_ = new QListWidget(page);
    column->addWidget(snapshots_, 1);
    auto* actions = new QHBoxLayout;
    QPushButton* create = button("Создать", page);
    QPushButton* restore = button("Восстановить как новую сборку", page);
    QPushButton* remove = button("Удалить", page);
    QPushButton* open = button("Открыть папку", page);
    for (QPushButton* action : {create, restore, remove, open}) actions->addWidget(action);
    actions->addStretch(1);
    column->addLayout(actions);
    column->addWidget(label("Хранятся 5 последних копий. При создании шестой самая старая удаляется.", "muted", page));
    connect(create, &QPushButton::clicked, this, &InstancePage::back_up);
    connect(restore, &QPushButton::clicked, this, &InstancePage::restore_selected);
    connect(remove, &QPushButton::clicked, this, &InstancePage::delete_selected_snapshot);
    // The snapshot folder, relative to the instance directory like the other folders.
    connect(open, &QPushButton::clicked, this, [this] { open_folder_for(instances::MANIFEST_COPIES, true); });
    return page;
}

void InstancePage::build_menu() {
    menu_ = new QMenu(this);
    menu_->addAction("Переименовать", this, &InstancePage::rename);
    menu_->addAction("Дублировать", this, &InstancePage::duplicate);
    menu_->addAction("Экспортировать ZIP", this, &InstancePage::export_zip);
    menu_->addAction("Резервная копия", this, &InstancePage::back_up);
    menu_->addAction("Восстановить копию как новую сборку…", this, &InstancePage::restore_from_menu);
    menu_->addAction("Удалить резервную копию…", this, &InstancePage::delete_snapshot_from_menu);
    menu_->addAction("Открыть резервные копии", this, [this] { open_folder_for(instances::MANIFEST_COPIES, true); });
    menu_->addAction("Открыть папку сборки", this, [this] { open_folder_for({}, false); });
    menu_->addSeparator();
    menu_->addAction("Убрать из библиотеки (сохранить файлы)", this, &InstancePage::hide);
    menu_->addAction("Удалить файлы сборки…", this, &InstancePage::delete_files);
}

// `tasks_` counts `run_task` jobs from their start until their delivery on the window thread
// settles them.
bool InstancePage::working() const {
    return tasks_ > 0 || details_worker_.busy() || search_worker_.busy();
}

QString InstancePage::current_id() const {
    return current_ ? qs(current_->id) : QString();
}

// The list is read synchronously. A failed listing is reported and then treated as empty, so the
// page falls back to the empty state.
void InstancePage::refresh(const QString& select_id) {
    std::vector<instances::UserInstance> listed;
    try {
        listed = service_.list();
    } catch (const std::exception& error) {
        fail(QString::fromUtf8(error.what()));
    }
    // Clearing and refilling would fire `currentRowChanged` for each change and start a load every
    // time; with signals blocked, the single `select_row` below starts one.
    const QSignalBlocker quiet(list_);
    list_->clear();
    // Falls back to row 0 when `select_id` is empty or not listed. With ids a, b and c and
    // `select_id` "c", the count after adding c is 3, giving row 2.
    int selected = 0;
    for (const instances::UserInstance& instance : listed) {
        auto* row = new QListWidgetItem(row_text(instance), list_);
        row->setData(ID_ROLE, qs(instance.id));
        if (qs(instance.id) == select_id) selected = list_->count() - 1;
    }
    // The rows were rebuilt, so the filter text is applied again.
    filter_rows(list_, filter_->text());
    if (listed.empty()) {
        clear_details();
        name_->setText("Создайте первую сборку");
        states_->setCurrentIndex(0);
        return;
    }
    states_->setCurrentIndex(1);
    list_->setCurrentRow(selected);
    select_row(selected);
}

// Resets the selection and empties every view of it; used when nothing is listed or a load fails.
void InstancePage::clear_details() {
    current_.reset();
    current_dir_.clear();
    meta_->clear();
    stats_->clear();
    mods_->clear();
    history_->clear();
    snapshots_->clear();
    play_->setVisible(false);
    discard_->setVisible(false);
    menu_button_->setVisible(false);
}

// Row -1 comes when the list has no current row. Only the selection and the action buttons are
// reset then, and the other views keep their text.
void InstancePage::select_row(int row) {
    QListWidgetItem* item = row >= 0 ? list_->item(row) : nullptr;
    if (!item) {
        current_.reset();
        play_->setVisible(false);
        discard_->setVisible(false);
        menu_button_->setVisible(false);
        return;
    }
    const std::string id = item->data(ID_ROLE).toString().toStdString();
    // Until the row's details arrive nothing acts on the instance shown before.
    current_.reset();
    // Disabled rather than hidden, so the layout does not jump while the record loads.
    play_->setEnabled(false);
    menu_button_->setEnabled(false);
    // A copy of the probe goes to the worker, so a later `set_worker_probe` never races with a
    // running load.
    auto probe = probe_;
    // Loading registers new mod files, which hashes them: never on the window thread.
    details_worker_.run(
        [this, id, probe]() -> std::pair<std::optional<InstanceDetails>, QString> {
            // Failures are caught here and returned as a message, because this worker has no
            // warning path of its own: the answer handler clears the details and shows the
            // message.
            try {
                if (probe) probe("load");
                return {load_details(service_, id), {}};
            } catch (const std::exception& error) {
                return {std::nullopt, QString::fromUtf8(error.what())};
            }
        },
        [this](const std::pair<std::optional<InstanceDetails>, QString>& loaded) {
            if (!loaded.first) {
                clear_details();
                fail(loaded.second);
                return;
            }
            show_details(*loaded.first);
        });
}

// Adopts the loaded record as `current_` and fills the overview, the settings fields, the mods,
// the history and the snapshots from it.
void InstancePage::show_details(const InstanceDetails& details) {
    const instances::UserInstance& instance = details.instance;
    current_ = instance;
    current_dir_ = details.directory;
    name_->setText(qs(instance.name));
    meta_->setText(meta_line(instance));
    // While an operation runs on this instance, the stats label keeps showing its progress instead
    // of the figures.
    if (!copying_.contains(qs(instance.id))) stats_->setText(statistics(instance, details.counts, details.directory));
    memory_->setValue(static_cast<int>(instance.memory_mb));
    java_->setText(qs(instance.java_path));
    QStringList arguments;
    for (const std::string& argument : instance.jvm_args) arguments << qs(argument);
    // JVM arguments are shown joined by single spaces.
    jvm_->setText(arguments.join(' '));
    folder_->setText(qs(core::utf8_of(details.directory)));
    show_mods();
    history_->clear();
    history_->addItems(details.history);
    show_snapshots(details.snapshots);
    // An import or restore cut short left files that are no complete instance: never launched,
    // offered for deletion.
    const bool broken = unfinished(instance);
    play_->setVisible(!broken);
    // Undoes the disabling done in `select_row` now that `current_` matches the shown row.
    play_->setEnabled(true);
    discard_->setVisible(broken);
    menu_button_->setVisible(true);
    menu_button_->setEnabled(true);
}

// Lists `current_`'s mods with ● for enabled and ○ for disabled. Each row keeps its file name
// under the mod role, and the mod filter is applied again.
void InstancePage::show_mods() {
    mods_->clear();
    if (!current_) return;
    for (const instances::InstalledMod& mod : current_->installed_mods) {
        auto* row = new QListWidgetItem((mod.enabled ? "● " : "○ ") + qs(mod.name), mods_);
        row->setData(ID_ROLE, qs(mod.filename));
    }
    filter_rows(mods_, mod_filter_->text());
}

// Each row shows the name and its size from `mib`, and keeps the bare file name for the restore
// and delete actions.
void InstancePage::show_snapshots(const std::vector<SnapshotEntry>& snapshots) {
    snapshots_->clear();
    for (const SnapshotEntry& snapshot : snapshots) {
        auto* row = new QListWidgetItem(snapshot.file_name + "\n" + mib(snapshot.bytes) + " МБ", snapshots_);
        row->setData(ID_ROLE, snapshot.file_name);
    }
}

// Hides the rows whose text does not contain the case-folded query. An empty query shows every
// row, and "FAB" matches "fabric-api".
void InstancePage::filter_rows(QListWidget* list, const QString& text) {
    const QString query = text.toCaseFolded();
    for (int row = 0; row < list->count(); ++row) {
        QListWidgetItem* line = list->item(row);
        line->setHidden(!query.isEmpty() && !line->text().toCaseFolded().contains(query));
    }
}

void InstancePage::fail(const QString& message) {
    prompter_.message(this, MessageKind::warning, "KORVA Launcher", message);
}

// Refreshes before the message box opens, so the list already shows the result.
void InstancePage::done(const QString& message, const QString& select_id) {
    refresh(select_id);
    prompter_.message(this, MessageKind::information, "KORVA Launcher", message);
}

// `copying_` holds instance ids as `QString`, so a second whole-instance operation on the same id
// is refused until `end_operation` removes it.
bool InstancePage::begin_operation(const std::string& id) {
    if (copying_.contains(qs(id))) {
        fail("Со сборкой уже выполняется операция. Дождитесь её окончания.");
        return false;
    }
    copying_.insert(qs(id));
    // The progress text is shown only when the instance is the one on screen; the next
    // `show_details` repaints the label.
    if (current_ && current_->id == id) stats_->setText("Операция выполняется…");
    return true;
}

void InstancePage::end_operation(const std::string& id) {
    copying_.remove(qs(id));
}

void InstancePage::play() {
    // Unfinished instances are never launched, even when this is called directly rather than from
    // the hidden button.
    if (!current_ || unfinished(*current_)) return;
    emit launch_requested(qs(current_->id));
}

// The instance directory is asked of the service each time. Any failure, such as a path refused by
// the policy or a folder that cannot be created, ends in the warning box.
void InstancePage::open_folder_for(const std::string& relative, bool create) {
    if (!current_) return;
    try {
        const std::filesystem::path directory = service_.path_for(current_->id);
        // A linked folder inside the instance could lead anywhere: held to the path policy.
        const std::filesystem::path folder = relative.empty() ? directory : core::checked_path(directory, relative);
        if (create) std::filesystem::create_directories(folder);
        open_folder_(folder);
    } catch (const std::exception& error) {
        fail(QString::fromUtf8(error.what()));
    }
}

}  // namespace korva::ui::pages
