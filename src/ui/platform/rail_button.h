#pragma once
// A square button of the world rail, with its four badges (status dot, update, download
// progress, notification) and one tooltip shown beside the rail after a short delay.

#include <QString>
#include <QTimer>
#include <QToolButton>

#include <optional>

class QLabel;

namespace korva::ui::platform {

inline constexpr int RAIL_BUTTON_SIZE = 48;
inline constexpr int RAIL_TOOLTIP_DELAY_MS = 275;

class RailButton : public QToolButton {
    Q_OBJECT

public:
    // `tooltip`: the first line is the title, further lines the status.
    RailButton(const QString& text, const QString& tooltip, QWidget* parent = nullptr);

    void set_tooltip(const QString& text);
    void set_status(const QString& state);
    void set_update_available(bool available);
    // Nothing hides the progress badge; a percentage shows it, clamped to 0 .. 99.
    void set_download_progress(std::optional<int> percent);
    void set_notification(bool on);
    void set_active(bool active);

    const QString& title() const { return title_; }
    const QString& status() const { return status_; }
    QLabel* status_dot() const { return status_dot_; }
    QLabel* update_badge() const { return update_badge_; }
    QLabel* progress_badge() const { return progress_badge_; }
    QLabel* notification_badge() const { return notification_badge_; }

protected:
    bool event(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild_tooltip();
    void show_tooltip();
    void place_badges();

    QString title_;
    QString status_;
    bool update_available_ = false;
    bool hovered_ = false;
    QTimer tooltip_timer_;
    QLabel* status_dot_;
    QLabel* update_badge_;
    QLabel* progress_badge_;
    QLabel* notification_badge_;
};

}  // namespace korva::ui::platform
