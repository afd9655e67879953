#pragma once
// The strip along the window's foot: the launcher's version and channel, the services and Java
// lines (the window writes them), and the indicator of a running download.

#include <QFrame>
#include <QString>

class QLabel;
class QPushButton;

namespace korva::ui::platform {

inline constexpr int STATUS_BAR_HEIGHT = 34;

class PlatformStatusBar : public QFrame {
    Q_OBJECT

public:
    explicit PlatformStatusBar(const QString& version, QWidget* parent = nullptr);

    // A total of zero or less hides the indicator; `speed` is in bytes per second.
    void set_download(const QString& label, qint64 done, qint64 total, double speed = 0.0);

    QLabel* version() const { return version_; }
    QLabel* network() const { return network_; }
    QLabel* java() const { return java_; }
    QPushButton* download() const { return download_; }

signals:
    void downloads_requested();

private:
    QLabel* version_;
    QLabel* network_;
    QLabel* java_;
    QPushButton* download_;
};

}  // namespace korva::ui::platform
