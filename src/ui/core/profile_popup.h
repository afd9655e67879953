#pragma once
// The account popup of the private presentation: the account (or an invitation to sign in) over
// rows for the profile, signing in or out, settings, the build check and the game folder.

#include <QIcon>
#include <QString>
#include <QWidget>

class QLabel;

namespace korva::ui {

class ProfileMenuItem;

class ProfilePopup : public QWidget {
    Q_OBJECT

public:
    explicit ProfilePopup(QWidget* window);

    // Shows a signed-in account: its Minecraft name, e-mail and the account button's icon (the
    // profile icon when it has none).
    void set_account(const QString& name, const QString& email, const QIcon& icon);
    // Shows the invitation to sign in.
    void set_signed_out();

    bool signed_in() const { return signed_in_; }
    QLabel* title_label() const { return title_; }
    QLabel* email_label() const { return email_; }
    QLabel* avatar_label() const { return avatar_; }

signals:
    // Each row closes the popup first, then sends its signal.
    void open_profile();
    void sign_out();
    void sign_in();
    void settings();
    void repair();
    void open_folder();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ProfileMenuItem* add_row(const QString& text, const QIcon& icon, bool prominent, void (ProfilePopup::*action)());
    void show_avatar(const QIcon& icon);

    bool signed_in_ = false;
    QLabel* avatar_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* email_ = nullptr;
    ProfileMenuItem* open_profile_ = nullptr;
    ProfileMenuItem* sign_out_ = nullptr;
    ProfileMenuItem* sign_in_ = nullptr;
};

}  // namespace korva::ui
