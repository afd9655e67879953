#pragma once
// The launcher's client of the network's account service: sign-in, the restored profile at
// start, sign-out, per-world build access and the one-time game ticket. The session token lives
// only in the OS credential store; when none is reachable, a sign-in lasts for this run only.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"
#include "core/origin.h"
#include "core/transport_options.h"
#include "services/account_answers.h"
#include "services/account_errors.h"
#include "services/session_store.h"

namespace korva::services {

inline constexpr std::string_view USER_AGENT = "KORVA-Launcher/0.6";
inline constexpr double DEFAULT_ACCOUNT_TIMEOUT = 15.0;

// Shown after a sign-in whose session could not be kept in the OS credential store.
inline constexpr std::string_view SESSION_NOT_REMEMBERED =
    "Хранилище паролей системы недоступно: вход сохранится только до закрытия лаунчера.";

// The account service base: the staging host when KORVA_ENVIRONMENT selected staging at the
// first call, else the primary host. Chosen once per process, after the entry point has
// settled the environment.
const std::string& api_base();

class KorvaAccountClient {
public:
    // `base_url` must be an acceptable HTTPS origin (trailing "/" dropped); the default is
    // api_base(). A null store means the OS credential store.
    explicit KorvaAccountClient(std::optional<std::string> base_url = std::nullopt,
                                double timeout = DEFAULT_ACCOUNT_TIMEOUT, std::shared_ptr<SessionStore> store = nullptr,
                                core::TransportOptions transport = {});

    KorvaProfile login(const std::string& identifier, const std::string& password);
    // The profile of the stored session, or nothing. Only a rejected session forgets the token.
    std::optional<KorvaProfile> restore();
    void logout();
    // World id → access object holding what the service sent of "mode" (text), "allowed"
    // (boolean) and "message" (text); other fields and values of another type are left out.
    core::Json build_access();
    std::string game_ticket();

    // False after a sign-in whose token the credential store could not keep: the session then
    // lasts until this client is gone, and the window shows SESSION_NOT_REMEMBERED.
    bool session_remembered() const;

    const std::string& base_url() const { return base_url_; }
    // The session of the signed-in player, read afresh, or nothing: what the network's other
    // services on this host (the control plane) are called with.
    std::optional<std::string> session_token() { return stored_token(); }

private:
    struct Answer {
        core::Json object = core::Json::object();
        std::optional<std::string> png;
    };
    Answer request(std::string_view path, std::string_view method = "GET",
                   const std::optional<core::Json>& payload = std::nullopt,
                   const std::optional<std::string>& token = std::nullopt) const;
    std::string url_of(std::string_view path) const;
    // The profile of a sign-in or profile answer with its skin fetched with `token`.
    KorvaProfile read_profile(const core::Json& answer, const std::string& token) const;
    std::optional<std::string> skin(const std::string& path, const std::string& token) const;
    std::optional<std::string> stored_token();
    // Forgets `token` when it is still the session kept: a sign-in that finished meanwhile has
    // put a newer session in its place, and that one stays.
    void forget_token(const std::string& token);

    std::string base_url_;
    core::Origin base_origin_;
    double timeout_;
    std::shared_ptr<SessionStore> store_;
    core::TransportOptions transport_;

    // Held while the kept session changes (a sign-in storing it, a sign-out or a rejected
    // restore forgetting it), so a forget never removes a session stored after its check.
    std::mutex session_change_;
    // The session of a sign-in that the credential store could not keep; never written anywhere.
    mutable std::mutex mutex_;
    std::optional<std::string> unremembered_token_;
};

}  // namespace korva::services
