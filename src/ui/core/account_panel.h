#pragma once
// The window's account: the signed-in profile, the session work on worker threads (restore, sign
// in, sign out) and the build access that follows each of them, and the account button's look.
// Answers arrive as the Bridge's `account_ready`, `account_failed` and `build_access_ready`.

#include <QString>

#include <memory>
#include <string>

#include "play/services.h"
#include "ui/core/bridge.h"

class QPushButton;

namespace korva::ui {

inline const QString SIGN_IN_TEXT = "◆  Войти";

class AccountPanel {
public:
    AccountPanel(std::shared_ptr<const play::LauncherServices> services, std::shared_ptr<Bridge> bridge);

    const MaybeProfile& profile() const { return profile_; }
    void set_profile(const MaybeProfile& profile) { profile_ = profile; }

    // Each on a worker. A failed restore is no session; a sign-in failure is `account_failed`.
    void restore();
    void sign_in(const std::string& identifier, const std::string& password);
    // Forgets the profile at once; ending the session and the access refresh after it follow on a
    // worker, so the refresh no longer speaks for the old session.
    void sign_out();
    // On a failure the previous map stays: at start the main world stays held back.
    void request_build_access();

    // The account button: the profile's nick and face, or the sign-in text.
    void show_on(QPushButton* button) const;
    static void show_signing_in(QPushButton* button);

private:
    std::shared_ptr<const play::LauncherServices> services_;
    std::shared_ptr<Bridge> bridge_;
    MaybeProfile profile_;
};

}  // namespace korva::ui
