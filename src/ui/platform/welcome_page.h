#pragma once
// The page a first start opens on: a greeting and the two ways in, the network's worlds or a
// pack of the player's own.

#include <QWidget>

class QPushButton;

namespace korva::ui::platform {

class WelcomePage : public QWidget {
    Q_OBJECT

public:
    explicit WelcomePage(QWidget* parent = nullptr);

    QPushButton* worlds_button() const { return worlds_; }
    QPushButton* custom_button() const { return custom_; }

signals:
    // `custom`: the player chose to make a pack of their own.
    void finished(bool custom);

private:
    QPushButton* worlds_;
    QPushButton* custom_;
};

// A page whose section is not in this build yet: its title and a short notice.
QWidget* section_notice_page(const QString& title, const QString& notice);

}  // namespace korva::ui::platform
