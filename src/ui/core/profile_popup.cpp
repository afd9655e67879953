/*
 * Builds the account popup: a frameless Qt::Popup window with a translucent background that paints
 * its own rounded frame, with an account header above rows of actions. Clicking a row hides the
 * popup and emits one of its signals. set_account and set_signed_out switch the header text, the
 * avatar and the three account rows between the two states. Both end with adjustSize so the height
 * follows the visible rows, and the constructor leaves the popup signed out.
 */
#include "ui/core/profile_popup.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/core/icons.h"
#include "ui/core/private_widgets.h"

namespace korva::ui {

namespace {

// The popup's own parts, which neither window look names.
constexpr const char* POPUP_STYLE = R"(
QFrame#profilePopupAccount {
    background: rgba(9, 26, 48, 205); border: 1px solid #294d74; border-radius: 13px;
}
QLabel#profilePopupAvatar {
    background: rgba(9, 24, 44, 230); border: 1px solid #315b86; border-radius: 12px;
}
QLabel#profilePopupTitle { color: #f3f7fd; font-size: 18px; font-weight: 600; background: transparent; border: none; }
QLabel#profilePopupEmail { color: #8294ad; font-size: 14px; background: transparent; border: none; }
)";

constexpr int POPUP_WIDTH = 440;
constexpr int AVATAR_ICON = 40;

}  // namespace

// As a Qt::Popup window, the popup closes when the user clicks outside it.
ProfilePopup::ProfilePopup(QWidget* window) : QWidget(window, Qt::Popup | Qt::FramelessWindowHint) {
    // The translucent background keeps the corners outside the painted rounded rectangle
    // see-through.
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedWidth(POPUP_WIDTH);
    // This style sheet covers only the popup's own parts, named through their object names.
    setStyleSheet(POPUP_STYLE);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(0);

    auto* account = new QFrame(this);
    account->setObjectName("profilePopupAccount");
    account->setFixedHeight(96);
    auto* account_row = new QHBoxLayout(account);
    account_row->setContentsMargins(16, 16, 16, 16);
    account_row->setSpacing(12);
    avatar_ = new QLabel(account);
    avatar_->setObjectName("profilePopupAvatar");
    avatar_->setFixedSize(56, 56);
    avatar_->setAlignment(Qt::AlignCenter);
    title_ = new QLabel(account);
    title_->setObjectName("profilePopupTitle");
    email_ = new QLabel(account);
    email_->setObjectName("profilePopupEmail");
    auto* names = new QVBoxLayout();
    names->setSpacing(2);
    names->addWidget(title_);
    names->addWidget(email_);
    account_row->addWidget(avatar_);
    account_row->addLayout(names, 1);
    layout->addWidget(account);

    layout->addWidget(new ProfileMenuDivider(this));
    // Only these three rows are kept as members, because they are the ones shown or hidden
    // depending on the account state.
    open_profile_ = add_row("Открыть профиль", korva_nav_icon(5), true, &ProfilePopup::open_profile);
    sign_out_ = add_row("Выйти из аккаунта", korva_button_icon(3), false, &ProfilePopup::sign_out);
    sign_in_ = add_row("Войти в аккаунт KORVA", korva_nav_icon(5), true, &ProfilePopup::sign_in);
    layout->addWidget(new ProfileMenuDivider(this));
    add_row("Настройки", korva_nav_icon(4), false, &ProfilePopup::settings);
    add_row("Проверить файлы сборки", korva_button_icon(8), false, &ProfilePopup::repair);
    layout->addWidget(new ProfileMenuDivider(this));
    add_row("Папка игры", korva_button_icon(1), false, &ProfilePopup::open_folder);

    set_signed_out();
}

ProfileMenuItem* ProfilePopup::add_row(const QString& text, const QIcon& icon, bool prominent,
                                       void (ProfilePopup::*action)()) {
    auto* row = new ProfileMenuItem(text, icon, prominent, this);
    // The popup is hidden before the signal goes out, so it is already closed when the handler
    // runs.
    connect(row, &QPushButton::clicked, this, [this, action] {
        hide();
        // action is the signal member chosen for this row and is emitted on this popup.
        emit(this->*action)();
    });
    layout()->addWidget(row);
    return row;
}

void ProfilePopup::show_avatar(const QIcon& icon) {
    // A missing account icon falls back to the profile navigation icon.
    const QIcon& shown = icon.isNull() ? korva_nav_icon(5) : icon;
    // The 40-pixel picture is centred inside the 56-pixel avatar box.
    avatar_->setPixmap(shown.pixmap(AVATAR_ICON, AVATAR_ICON));
}

void ProfilePopup::set_account(const QString& name, const QString& email, const QIcon& icon) {
    signed_in_ = true;
    title_->setText("Профиль: " + name);
    email_->setText(email);
    show_avatar(icon);
    open_profile_->show();
    sign_out_->show();
    sign_in_->hide();
    adjustSize();
}

void ProfilePopup::set_signed_out() {
    signed_in_ = false;
    title_->setText("Войдите в KORVA");
    email_->setText("Войдите в аккаунт KORVA");
    show_avatar(QIcon());
    open_profile_->hide();
    sign_out_->hide();
    sign_in_->show();
    adjustSize();
}

void ProfilePopup::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(49, 91, 134, 235), 1.4));
    painter.setBrush(QColor(4, 13, 27, 252));
    // The rectangle is inset 1 pixel on each side so the 1.4-pixel outline is not clipped at the
    // widget's edge.
    painter.drawRoundedRect(QRectF(1, 1, width() - 2, height() - 2), 16, 16);
}

}  // namespace korva::ui
