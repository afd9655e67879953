#pragma once
// The sign-in dialog: a KORVA nick or e-mail and a password. It checks nothing itself; the
// window refuses empty values after it closes.

#include <QDialog>
#include <QString>

#include <utility>

class QLineEdit;

namespace korva::ui {

class LoginDialog : public QDialog {
    Q_OBJECT

public:
    explicit LoginDialog(QWidget* parent = nullptr);

    // The identifier without surrounding white space and the password exactly as typed.
    std::pair<QString, QString> credentials() const;

    QLineEdit* identifier_field() { return identifier_; }
    QLineEdit* password_field() { return password_; }

private:
    QLineEdit* identifier_ = nullptr;
    QLineEdit* password_ = nullptr;
};

}  // namespace korva::ui
