/*
 * Drives the launcher's account button. Restoring the session, signing in, signing out and asking
 * for build access all run as background work through play::start_background. Their results come
 * back only as Bridge signals, never as direct changes to the panel. sign_out clears the locally
 * held profile at once, before logout finishes, and show_on paints the button from that profile.
 */
#include "ui/core/account_panel.h"

#include <QImage>
#include <QPixmap>
#include <QPushButton>

#include "play/launch_lock.h"
#include "ui/core/qt_text.h"

namespace korva::ui {

namespace {

// Errors are swallowed, so a failed query emits no signal at all.
void fetch_build_access(Bridge& bridge, const play::LauncherServices& services) {
    try {
        emit bridge.build_access_ready(services.account->build_access());
    } catch (const std::exception&) {
    }
}

}  // namespace

AccountPanel::AccountPanel(std::shared_ptr<const play::LauncherServices> services, std::shared_ptr<Bridge> bridge)
    : services_(std::move(services)), bridge_(std::move(bridge)) {}

void AccountPanel::restore() {
    // Each background lambda captures the shared pointers by value, which keeps the services and
    // the bridge alive while the work runs.
    play::start_background([bridge = bridge_, services = services_] {
        MaybeProfile profile;
        try {
            profile = services->account->restore();
        } catch (const std::exception&) {
            profile.reset();  // a failed restore is no session
        }
        emit bridge->account_ready(profile);
    });
}

void AccountPanel::sign_in(const std::string& identifier, const std::string& password) {
    play::start_background([bridge = bridge_, services = services_, identifier, password] {
        try {
            MaybeProfile profile = services->account->login(identifier, password);
            emit bridge->account_ready(profile);
            // account_ready is emitted first, so the sign-in succeeds even when the session will
            // not be kept; the warning only follows it.
            if (!services->account->session_remembered())
                emit bridge->warning("Вход в KORVA", qs(services::SESSION_NOT_REMEMBERED));
        } catch (const std::exception& error) {
            emit bridge->account_failed(QString::fromUtf8(error.what()));
        }
    });
}

void AccountPanel::sign_out() {
    profile_.reset();
    play::start_background([bridge = bridge_, services = services_] {
        try {
            services->account->logout();
        } catch (const std::exception& error) {
            emit bridge->warning("Вход в KORVA", QString::fromUtf8(error.what()));
        }
        // Build access is fetched again after logout, whether or not logout threw.
        fetch_build_access(*bridge, *services);
    });
}

void AccountPanel::request_build_access() {
    play::start_background([bridge = bridge_, services = services_] { fetch_build_access(*bridge, *services); });
}

void AccountPanel::show_on(QPushButton* button) const {
    if (!button) return;
    button->setEnabled(true);
    if (!profile_) {
        button->setIcon(QIcon());
        button->setText(SIGN_IN_TEXT);
        return;
    }
    button->setText(qs(profile_->minecraft_nick));
    QImage skin;
    // The face is the 8×8 square at (8, 8) of the skin, so the skin must be at least 16×16. A
    // missing or unreadable skin leaves the button's current icon as it is.
    if (profile_->skin_png &&
        skin.loadFromData(reinterpret_cast<const uchar*>(profile_->skin_png->data()),
                          static_cast<int>(profile_->skin_png->size())) &&
        skin.width() >= 16 && skin.height() >= 16) {
        // Fast scaling from 8 to 28 pixels keeps the skin's pixels sharp instead of blurring them.
        QImage face = skin.copy(8, 8, 8, 8).scaled(28, 28, Qt::KeepAspectRatio, Qt::FastTransformation);
        button->setIcon(QIcon(QPixmap::fromImage(face)));
        button->setIconSize(QSize(28, 28));
    }
}

void AccountPanel::show_signing_in(QPushButton* button) {
    if (!button) return;
    // The button stays disabled until show_on enables it again.
    button->setEnabled(false);
    button->setText("◆  Вход…");
}

}  // namespace korva::ui
