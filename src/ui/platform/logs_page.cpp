#include "ui/platform/logs_page.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

#include <mutex>

#include "play/launch_lock.h"
#include "ui/platform/log_tail.h"

namespace korva::ui::platform {

// What a read delivers to: the page while it lives. The destructor clears it under the mutex, so
// a delivery is either posted before the page goes (and dropped with its other queued events)
// or not at all.
struct LogsPage::Target {
    std::mutex mutex;
    LogsPage* page = nullptr;
};

LogsPage::LogsPage(QWidget* parent) : QWidget(parent), target_(std::make_shared<Target>()) {
    target_->page = this;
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

    connect(chooser_, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    connect(copy, &QPushButton::clicked, this, [this] {
        viewer_->selectAll();
        viewer_->copy();
    });
    connect(open_folder, &QPushButton::clicked, this, &LogsPage::open_folder_requested);
}

LogsPage::~LogsPage() {
    std::lock_guard lock(target_->mutex);
    target_->page = nullptr;
}

void LogsPage::set_instance(const std::filesystem::path& game_dir) {
    game_dir_ = game_dir;
    refresh();
}

void LogsPage::refresh() {
    const unsigned read = ++requested_;
    play::start_background([target = target_, read, game_dir = game_dir_, entry = chooser_->currentIndex()] {
        QString text = log_tail_text(log_file(game_dir, entry));
        std::lock_guard lock(target->mutex);
        if (!target->page) return;
        LogsPage* page = target->page;
        QMetaObject::invokeMethod(
            page, [page, read, text = std::move(text)] { page->show_log(read, text); }, Qt::QueuedConnection);
    });
}

void LogsPage::show_log(unsigned read, const QString& text) {
    // Reads may finish out of order; only the latest one is shown.
    if (read != requested_) return;
    shown_ = read;
    viewer_->setPlainText(text);
    viewer_->moveCursor(QTextCursor::End);  // a log is read from its end
}

}  // namespace korva::ui::platform
