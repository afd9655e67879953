/*
 * Lists the .jar files of a game directory's mods and disabled_mods folders and shows them in a
 * searchable list. set_instance resets the list and the search, then has the page worker run
 * installed_mods. When the listing returns, show_mods fills the list with each file's state and
 * optional mark. filter hides the lines that do not match the search.
 */
#include "ui/platform/mods_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <system_error>

#include "core/path_text.h"
#include "ui/core/qt_text.h"
#include "ui/platform/page_parts.h"

namespace korva::ui::platform {
namespace {

namespace fs = std::filesystem;

void list_folder(const fs::path& folder, bool enabled, std::vector<ModFile>& into) {
    std::error_code error;
    // A linked folder is not followed: it may lead anywhere on the disk.
    if (!fs::is_directory(fs::symlink_status(folder, error))) return;
    // Pairs sort by lower-cased name first, so Flywheel-… falls between create-… and jei-…; the
    // exact name breaks ties between names that differ only in case.
    std::vector<std::pair<QString, QString>> found;  // lower-cased name, name
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        std::error_code kind_error;
        // A link to a file is not a regular file under symlink_status, so it is skipped too.
        if (!fs::is_regular_file(entry->symlink_status(kind_error))) continue;
        const QString name = qs(core::utf8_of(entry->path().filename()));
        // A name that is only .jar, four characters long, is not counted as a mod.
        if (name.size() <= 4 || !name.endsWith(".jar")) continue;
        found.emplace_back(name.toLower(), name);
    }
    std::sort(found.begin(), found.end());
    for (auto& [key, name] : found) into.push_back({std::move(name), enabled});
}

}  // namespace

std::vector<ModFile> installed_mods(const fs::path& game_dir) {
    std::vector<ModFile> files;
    try {
        list_folder(game_dir / "mods", true, files);
        list_folder(game_dir / "disabled_mods", false, files);
    } catch (const std::exception&) {
        // Only allocation can throw here; a partial listing is still worth showing.
    }
    return files;
}

ModsPage::ModsPage(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(34, 24, 34, 30);
    column->addWidget(label("МОДЫ", "pageTitle", this));
    search_ = new QLineEdit(this);
    search_->setPlaceholderText("Поиск по установленным модам");
    column->addWidget(search_);
    mods_ = new QListWidget(this);
    column->addWidget(mods_, 1);

    auto* actions = new QHBoxLayout;
    optional_ = button("Optional Mods", this);
    open_folder_ = button("Открыть папку модов", this);
    actions->addWidget(optional_);
    actions->addWidget(open_folder_);
    actions->addStretch(1);
    column->addLayout(actions);

    connect(search_, &QLineEdit::textChanged, this, &ModsPage::filter);
    connect(optional_, &QPushButton::clicked, this, &ModsPage::optional_requested);
    connect(open_folder_, &QPushButton::clicked, this, &ModsPage::open_folder_requested);
}

void ModsPage::set_instance(const fs::path& game_dir, const std::vector<std::string>& optional_names) {
    mods_->clear();
    search_->clear();
    optional_names_.clear();
    // Stored lower-cased so show_mods can compare them with lower-cased file names.
    for (const std::string& name : optional_names) optional_names_.insert(qs(name).toLower());
    // The job captures game_dir by value because it runs off the window thread after this call
    // returns.
    worker_.run([game_dir] { return installed_mods(game_dir); },
                [this](const std::vector<ModFile>& files) { show_mods(files); });
}

void ModsPage::show_mods(const std::vector<ModFile>& files) {
    mods_->clear();
    for (const ModFile& file : files) {
        const QString mark = optional_names_.contains(file.name.toLower()) ? "OPTIONAL" : "REQUIRED / MANAGED";
        // A line reads like ●  name    ·    OPTIONAL, with ○ in front of a disabled file.
        mods_->addItem((file.enabled ? "●" : "○") + QString("  ") + file.name + "    ·    " + mark);
    }
    filter();  // a query typed while the listing ran applies to it
}

void ModsPage::filter() {
    const QString query = search_->text().trimmed().toLower();
    for (int row = 0; row < mods_->count(); ++row) {
        QListWidgetItem* line = mods_->item(row);
        // The query is matched against the whole line, so it also finds words of the mark, such as
        // required; an empty or blank query shows every line.
        line->setHidden(!query.isEmpty() && !line->text().contains(query, Qt::CaseInsensitive));
    }
}

}  // namespace korva::ui::platform
