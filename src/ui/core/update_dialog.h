#pragma once
// The offer of a signed launcher release: its version and notes, a download on a worker with a
// progress bar, then the hand-over to the update job and the application's end, so the job can
// replace the executable. The player may skip the offer, but not while a download or the
// hand-over runs. Where this build cannot hand over (anything but the packaged executable), the
// offer points at the download page instead and downloads nothing.

#include <QDialog>
#include <QObject>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

#include "selfupdate/release.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace korva::ui {

// A download's reports, emitted on its worker and delivered on the dialog's thread.
class UpdateEvents : public QObject {
    Q_OBJECT

signals:
    void progress(qint64 done, qint64 total);
    void ready(const QString& path);
    void handed_over();
    void failed(const QString& message);
};

// What the dialog asks of the updater; tests replace them.
struct UpdateActions {
    // Runs on the worker: the verified release file, or an exception with the reason.
    std::function<std::filesystem::path(const selfupdate::LauncherRelease&,
                                        const std::function<void(std::int64_t, std::int64_t)>&)>
        download;
    // Runs on a worker too (it copies the running executable durably): starts the update job,
    // which needs this process to end.
    std::function<void(const std::filesystem::path&)> install_after_exit;
    // Whether the hand-over can run in this build; without it only the page is offered.
    bool can_hand_over = false;
    // Opens the download page.
    std::function<void()> open_download_page;
    // Ends the application once the job has started.
    std::function<void()> quit;
};

// The actions over the launcher's own updater with default settings.
UpdateActions self_updater_actions();

class UpdateDialog : public QDialog {
    Q_OBJECT

public:
    UpdateDialog(QWidget* parent, selfupdate::LauncherRelease release, UpdateActions actions = self_updater_actions());

    // "Скачать и установить" / "Повторить": the download and then the hand-over on workers;
    // nothing while busy.
    void start();
    // "Пропустить", closing and Escape: ignored while busy.
    void reject() override;

    bool busy() const { return busy_; }
    QLabel* status() const { return status_; }
    QProgressBar* progress_bar() const { return progress_; }
    QPushButton* download_button() const { return download_; }
    QPushButton* skip_button() const { return skip_; }

private:
    void failed(const QString& message);
    void ready(const QString& path);
    void handed_over();
    // Runs `work` on a new thread; its failure comes back through `failed`.
    void run_off_thread(std::function<void(UpdateEvents&)> work);

    selfupdate::LauncherRelease release_;
    UpdateActions actions_;
    std::shared_ptr<UpdateEvents> events_;
    bool busy_ = false;
    QLabel* status_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* download_ = nullptr;
    QPushButton* skip_ = nullptr;
};

}  // namespace korva::ui
