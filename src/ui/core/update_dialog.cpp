/*
 * Offers a launcher release and carries it through download and hand-over without blocking the GUI
 * thread. start and ready each run one step on a detached thread through run_off_thread. Each step
 * reports through an UpdateEvents object whose signals use queued connections, so progress, ready,
 * handed_over and failed all run on the dialog's thread. busy_ is set by start and cleared only on
 * failure or after the hand-over, which keeps reject and a second start inert in between.
 */
#include "ui/core/update_dialog.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>
#include <thread>

#include "core/path_text.h"
#include "selfupdate/self_updater.h"
#include "ui/core/qt_text.h"

namespace korva::ui {

namespace {

constexpr int MINIMUM_WIDTH = 440;

QString offer_text(const selfupdate::LauncherRelease& release) {
    return "Доступна версия " + qs(release.version) + "\n" + qs(release.notes);
}

}  // namespace

UpdateDialog::UpdateDialog(QWidget* parent, selfupdate::LauncherRelease release, UpdateActions actions)
    : QDialog(parent),
      release_(std::move(release)),
      actions_(std::move(actions)),
      events_(std::shared_ptr<UpdateEvents>(new UpdateEvents, [](UpdateEvents* events) { events->deleteLater(); })) {
    setWindowTitle("Обновление KORVA");
    setMinimumWidth(MINIMUM_WIDTH);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(12);
    status_ = new QLabel(offer_text(release_), this);
    status_->setTextFormat(Qt::PlainText);  // release notes are the service's text
    status_->setWordWrap(true);
    progress_ = new QProgressBar(this);
    progress_->setRange(0, 100);
    progress_->setValue(0);
    progress_->setTextVisible(false);
    progress_->setFixedHeight(8);
    download_ = new QPushButton(actions_.can_hand_over ? "Скачать и установить" : "Открыть страницу загрузки", this);
    skip_ = new QPushButton("Пропустить", this);
    column->addWidget(status_);
    column->addWidget(progress_);
    column->addWidget(download_);
    column->addWidget(skip_);
    if (!actions_.can_hand_over) {
        // Nothing here could replace the running program: the release is offered like one that
        // is installed by hand.
        progress_->hide();
        status_->setText(offer_text(release_) + "\nУстановка выполняется вручную.");
        connect(download_, &QPushButton::clicked, this, [this] {
            if (actions_.open_download_page) actions_.open_download_page();
            QDialog::reject();
        });
    } else {
        connect(download_, &QPushButton::clicked, this, &UpdateDialog::start);
    }
    connect(skip_, &QPushButton::clicked, this, &UpdateDialog::reject);
    const auto queued = Qt::QueuedConnection;
    connect(
        events_.get(), &UpdateEvents::progress, this,
        [this](qint64 done, qint64 total) { progress_->setValue(selfupdate::progress_percent(done, total)); }, queued);
    connect(events_.get(), &UpdateEvents::ready, this, &UpdateDialog::ready, queued);
    connect(events_.get(), &UpdateEvents::handed_over, this, &UpdateDialog::handed_over, queued);
    connect(events_.get(), &UpdateEvents::failed, this, &UpdateDialog::failed, queued);
}

void UpdateDialog::start() {
    if (busy_ || !actions_.can_hand_over) return;
    busy_ = true;
    download_->setEnabled(false);
    skip_->setEnabled(false);
    status_->setText("Загрузка обновления…");
    progress_->setValue(0);
    // Captures copies of the release and the download function, so the worker reads no dialog
    // member.
    run_off_thread([release = release_, download = actions_.download](UpdateEvents& events) {
        const std::filesystem::path file =
            download(release, [&events](std::int64_t done, std::int64_t total) { emit events.progress(done, total); });
        emit events.ready(qs(core::utf8_of(file)));
    });
}

void UpdateDialog::run_off_thread(std::function<void(UpdateEvents&)> work) {
    try {
        // The thread owns a copy of events_, which keeps the signal source alive even if the
        // dialog is destroyed first. Qt drops connections to a destroyed receiver, so late signals
        // go nowhere.
        std::thread([events = events_, work = std::move(work)] {
            try {
                work(*events);
            } catch (const std::exception& error) {
                emit events->failed(QString::fromUtf8(error.what()));
            }
        }).detach();
    } catch (const std::exception& error) {
        // Creating the thread can throw std::system_error. That case is handled here on the
        // dialog's thread by calling failed directly.
        failed(QString::fromUtf8(error.what()));
    }
}

void UpdateDialog::failed(const QString& message) {
    busy_ = false;
    status_->setText("Ошибка обновления: " + message);
    // The button stays connected to start, so the same click now acts as a retry.
    download_->setText("Повторить");
    download_->setEnabled(true);
    skip_->setEnabled(true);
}

// busy_ stays set through the install step, so the dialog still cannot be skipped.
void UpdateDialog::ready(const QString& path) {
    status_->setText("Проверено. Установка и перезапуск…");
    // The hand-over copies the running executable durably: the dialog keeps painting meanwhile.
    run_off_thread(
        [install = actions_.install_after_exit, file = core::path_from_utf8(path.toStdString())](UpdateEvents& events) {
            install(file);
            emit events.handed_over();
        });
}

void UpdateDialog::handed_over() {
    busy_ = false;
    accept();
    if (actions_.quit) actions_.quit();
}

void UpdateDialog::reject() {
    if (busy_) return;
    QDialog::reject();
}

}  // namespace korva::ui
