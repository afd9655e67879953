#pragma once
// The platform window's downloads page: the install, update or repair under way (world, phase,
// current file, bytes, percentage, speed and time left), or after a failure a classified
// explanation with retry, log and copy actions. With nothing under way it says so.

#include <QString>
#include <QWidget>

#include <optional>

#include "delivery/install_state.h"
#include "ui/platform/failure_details.h"
#include "ui/platform/transfer_speed.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;

namespace korva::ui::platform {

class DownloadsPage : public QWidget {
    Q_OBJECT

public:
    // The page's widgets, for the window (which writes the detail line) and for tests.
    struct Parts {
        QStackedWidget* states = nullptr;
        QWidget* empty = nullptr;
        QWidget* active = nullptr;
        QWidget* failure = nullptr;
        QPushButton* open_worlds = nullptr;
        QLabel* world = nullptr;
        QLabel* detail = nullptr;
        QLabel* bytes = nullptr;
        QLabel* telemetry = nullptr;
        QProgressBar* bar = nullptr;
        QLabel* percent = nullptr;
        QLabel* failure_title = nullptr;
        QLabel* failure_file = nullptr;
        QLabel* failure_reason = nullptr;
        QPushButton* retry = nullptr;
        QPushButton* open_log = nullptr;
        QPushButton* copy = nullptr;
    };

    explicit DownloadsPage(QWidget* parent = nullptr);

    // The core flow's plain progress; a total of zero or below returns the page to its empty state.
    void update_progress(const QString& world, qint64 done, qint64 total, const QString& status = {});
    // One progress event of the modpack updater.
    void update_event(const delivery::DownloadProgress& event, const QString& world = "KORVA");
    // Shows the failure of the operation on `world_id`. The last event speaks for the failure
    // (its file, operation and phase) only when it is of that world: an event of another world
    // was left by an earlier operation. Without a world id the last event's world is taken.
    void show_failure(const QString& reason, const QString& world_id = {});

    const Parts& parts() const { return parts_; }
    QLabel* detail() const { return parts_.detail; }
    // Bytes per second from the last event, 0 when unknown.
    double current_speed() const { return current_speed_; }
    // The world that "Повторить" asks to retry: empty without a known world.
    const QString& failed_world_id() const { return failed_world_id_; }
    // What "Скопировать сведения" puts on the clipboard.
    QString failure_details() const { return details_text(failure_); }

signals:
    void worlds_requested();
    void retry_requested(const QString& world_id);
    void logs_requested();

private:
    QWidget* build_empty();
    QWidget* build_active();
    QWidget* build_failure();
    void show_active(const QString& world);
    void show_bytes(qint64 done, std::optional<qint64> total);
    QString telemetry_text(const delivery::DownloadProgress& event, double speed) const;

    Parts parts_;
    TransferSpeed speed_;
    std::optional<delivery::DownloadProgress> last_event_;
    double current_speed_ = 0;
    QString world_name_ = "KORVA";
    // The world whose event named the page, empty when the core flow named it for its own operation.
    QString named_by_world_;
    QString failed_world_id_;
    FailureDetails failure_;
};

}  // namespace korva::ui::platform
