/*
 * Builds the logs page and keeps its viewer in step with the chosen entry and the game directory.
 * Changing either one starts a read on the page worker, which hands the text back to fill the
 * viewer.
 */
#include "ui/platform/logs_page.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

#include "ui/platform/log_tail.h"

namespace korva::ui::platform {

LogsPage::LogsPage(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(34, 24, 34, 28);

    auto* row = new QHBoxLayout;
    auto* title = new QLabel("ЛОГИ", this);
    title->setObjectName("pageTitle");
    row->addWidget(title);
    row->addStretch(1);
    chooser_ = new QComboBox(this);
    chooser_->addItems(log_entries());
    row->addWidget(chooser_);
    auto* copy = new QPushButton("Копировать", this);
    auto* open_folder = new QPushButton("Открыть папку", this);
    row->addWidget(copy);
    row->addWidget(open_folder);
    column->addLayout(row);

    viewer_ = new QPlainTextEdit(this);
    viewer_->setObjectName("logViewer");
    viewer_->setReadOnly(true);
    column->addWidget(viewer_, 1);

    // This is connected after the entries are added, so filling the chooser starts no read before
    // a game directory is set.
    connect(chooser_, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    // Copies the whole log to the clipboard and leaves it selected.
    connect(copy, &QPushButton::clicked, this, [this] {
        viewer_->selectAll();
        viewer_->copy();
    });
    connect(open_folder, &QPushButton::clicked, this, &LogsPage::open_folder_requested);
}

void LogsPage::set_instance(const std::filesystem::path& game_dir) {
    game_dir_ = game_dir;
    refresh();
}

void LogsPage::refresh() {
    worker_.run(
        [game_dir = game_dir_, entry = chooser_->currentIndex()] { return log_tail_text(log_file(game_dir, entry)); },
        [this](const QString& text) {
            viewer_->setPlainText(text);
            viewer_->moveCursor(QTextCursor::End);  // a log is read from its end
        });
}

}  // namespace korva::ui::platform
