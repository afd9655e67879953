/*
 * Builds the sign-in dialog as one column: a heading, a hint, a trimmed identifier field, a masked
 * password field and a confirm/cancel row. Pressing Enter in the password field accepts the
 * dialog. The dialog validates nothing; `credentials()` is read only after the dialog closes.
 */
#include "ui/core/login_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/core/dialog_frame.h"
#include "ui/core/plain_text.h"

namespace korva::ui {

LoginDialog::LoginDialog(QWidget* parent) : QDialog(parent) {
    QVBoxLayout* layout = dialog_column(this, "Вход в KORVA", {460, 360}, {30, 26, 30, 26}, 14);
    QLabel* title = dialog_heading("Единый аккаунт KORVA", this);
    QLabel* hint = dialog_text("Используйте ник или почту и пароль с сайта KORVA.", this);

    identifier_ = new QLineEdit(this);
    identifier_->setPlaceholderText("Ник или электронная почта");
    password_ = new QLineEdit(this);
    password_->setPlaceholderText("Пароль");
    password_->setEchoMode(QLineEdit::Password);
    // Accepting on Enter from the password field is the only keyboard path to confirm. With both
    // buttons' auto-default turned off below, Enter in the identifier field does not submit
    // half-filled credentials.
    connect(password_, &QLineEdit::returnPressed, this, &QDialog::accept);

    DialogButtons buttons = dialog_buttons(this, "Войти");
    // Enter confirms only from the password field; the buttons must not grab it elsewhere.
    buttons.cancel->setAutoDefault(false);
    buttons.confirm->setAutoDefault(false);

    layout->addWidget(title);
    layout->addWidget(hint);
    layout->addWidget(identifier_);
    layout->addWidget(password_);
    layout->addStretch(1);
    layout->addLayout(buttons.row);
    show_as_plain_text(this);
}

std::pair<QString, QString> LoginDialog::credentials() const {
    // Only the identifier is trimmed, so a password with leading or trailing spaces reaches the
    // sign-in exactly as typed.
    return {identifier_->text().trimmed(), password_->text()};
}

}  // namespace korva::ui
