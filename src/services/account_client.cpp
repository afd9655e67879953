#include "services/account_client.h"

#include <algorithm>
#include <cctype>

#include "app/deployment.h"
#include "app/startup.h"
#include "core/https.h"
#include "core/limits.h"
#include "services/device_id.h"
#include "services/service_urls.h"

namespace korva::services {
namespace {

using core::Json;

constexpr const char* INVALID_ACCOUNT_PATH = "Invalid account API path";
constexpr const char* REFUSED = "Сервер аккаунтов отклонил запрос.";
constexpr const char* UNREACHABLE = "Не удалось подключиться к аккаунтам KORVA.";

std::string media_type(const std::optional<std::string>& content_type) {
    if (!content_type) return {};
    std::string type = content_type->substr(0, content_type->find(';'));
    type.erase(std::remove_if(type.begin(), type.end(), [](unsigned char c) { return std::isspace(c); }), type.end());
    std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::tolower(c); });
    return type;
}

// The service's own explanation when its error body carries one. It is shown as plain text.
std::string refusal_message(const HttpError& error) {
    std::optional<Json> body = core::try_parse_json(error.body());
    if (body && body->is_object()) {
        const Json* text = core::member(*body, "error");
        if (text && text->is_string()) return text->get<std::string>();
    }
    return REFUSED;
}

[[noreturn]] void throw_for_status(const HttpError& error) {
    std::string message = refusal_message(error);
    int status = error.status();
    if (status == 401) throw SessionRejected(message);
    if (status == 429 || status >= 500) throw TransportError(message);
    throw AccountError(message);
}

}  // namespace

const std::string& api_base() {
    static const std::string base =
        std::string("https://") + std::string(app::staging_environment() ? app::deployment::STAGING_SERVICE_HOST
                                                                         : app::deployment::PRIMARY_SERVICE_HOST);
    return base;
}

KorvaAccountClient::KorvaAccountClient(std::optional<std::string> base_url, double timeout,
                                       std::shared_ptr<SessionStore> store, core::TransportOptions transport)
    : base_url_(checked_service_base(base_url.value_or(api_base()), "Invalid account service URL")),
      base_origin_(core::origin(base_url_)),
      timeout_(timeout),
      store_(store ? std::move(store) : std::make_shared<KeychainSessionStore>()),
      transport_(std::move(transport)) {}

std::string KorvaAccountClient::url_of(std::string_view path) const {
    if (!is_plain_service_path(path)) throw AccountError(INVALID_ACCOUNT_PATH);
    std::string url = base_url_ + std::string(path);
    try {
        if (core::origin(url) == base_origin_) return url;
    } catch (const ValueError&) {
    }
    throw AccountError(INVALID_ACCOUNT_PATH);
}

KorvaAccountClient::Answer KorvaAccountClient::request(std::string_view path, std::string_view method,
                                                       const std::optional<Json>& payload,
                                                       const std::optional<std::string>& token) const {
    core::HttpRequest http;
    http.url = url_of(path);
    http.method = std::string(method);
    http.headers = {{"Accept", "application/json"}, {"User-Agent", std::string(USER_AGENT)}};
    if (payload) {
        http.headers.emplace_back("Content-Type", "application/json");
        http.body = payload->dump(-1, ' ', true);
    } else if (method != "GET") {
        // An explicit empty body: without a length the peer would wait for one that never comes.
        http.body = std::string();
    }
    if (token) http.headers.emplace_back("Authorization", "Bearer " + *token);
    try {
        // No host list: the request and every redirect hop stay on the service's origin.
        auto response = core::open_https(http, timeout_, std::nullopt, transport_);
        std::string body = core::read_limited(*response);
        if (media_type(response->header("content-type")) == "image/png") return {Json::object(), std::move(body)};
        return {read_account_answer(body), std::nullopt};
    } catch (const AccountError&) {
        throw;
    } catch (const HttpError& error) {
        throw_for_status(error);
    } catch (const TimeoutError&) {
        throw TransportError(UNREACHABLE);
    } catch (const UrlError&) {
        throw TransportError(UNREACHABLE);
    } catch (const FileSystemError&) {
        throw TransportError(UNREACHABLE);
    } catch (const ValueError&) {
        throw ProtocolError(BAD_ACCOUNT_ANSWER);
    } catch (const Json::exception&) {
        throw ProtocolError(BAD_ACCOUNT_ANSWER);
    }
}

KorvaProfile KorvaAccountClient::read_profile(const Json& answer, const std::string& token) const {
    KorvaProfile profile = read_profile_answer(answer);
    // Fetched last, so the token goes nowhere for an answer that is refused anyway.
    if (profile.skin_url && !profile.skin_url->empty()) profile.skin_png = skin(*profile.skin_url, token);
    return profile;
}

std::optional<std::string> KorvaAccountClient::skin(const std::string& path, const std::string& token) const {
    try {
        // A full URL or any other host fails the path rule: the skin comes from the service only.
        return request(path, "GET", std::nullopt, token).png;
    } catch (const AccountError&) {
        return std::nullopt;
    }
}

KorvaProfile KorvaAccountClient::login(const std::string& identifier, const std::string& password) {
    Json payload = Json::object();
    payload["identifier"] = identifier;
    payload["password"] = password;
    payload["deviceId"] = device_id();
    Answer answer = request("/api/launcher/auth/login", "POST", payload);
    std::string session = read_login_token(answer.object);
    KorvaProfile profile = read_profile(answer.object, session);
    std::lock_guard change(session_change_);
    std::optional<std::string> unremembered;
    try {
        store_->write(session);
    } catch (const CredentialStoreError&) {
        // No credential store: the session lasts for this run and is written nowhere.
        unremembered = session;
    }
    std::lock_guard lock(mutex_);
    unremembered_token_ = std::move(unremembered);
    return profile;
}

std::optional<std::string> KorvaAccountClient::stored_token() {
    {
        std::lock_guard lock(mutex_);
        if (unremembered_token_) return unremembered_token_;
    }
    std::optional<std::string> token = store_->read();
    if (token && token->empty()) return std::nullopt;
    return token;
}

void KorvaAccountClient::forget_token(const std::string& token) {
    std::lock_guard change(session_change_);
    bool unremembered = false;
    {
        std::lock_guard lock(mutex_);
        if (unremembered_token_) {
            if (*unremembered_token_ != token) return;
            unremembered = true;
            unremembered_token_.reset();
        }
    }
    try {
        // An unremembered session clears any older stored one too, so it cannot come back at
        // the next start.
        if (unremembered || store_->read() == token) store_->remove();
    } catch (const CredentialStoreError&) {
        // A session that never reached the store leaves nothing there to remove.
        if (!unremembered) throw;
    }
}

bool KorvaAccountClient::session_remembered() const {
    std::lock_guard lock(mutex_);
    return !unremembered_token_.has_value();
}

std::optional<KorvaProfile> KorvaAccountClient::restore() {
    std::optional<std::string> token = stored_token();
    if (!token) return std::nullopt;
    try {
        Answer answer = request("/api/launcher/profile", "GET", std::nullopt, token);
        return read_profile(answer.object, *token);
    } catch (const SessionRejected&) {
        forget_token(*token);
        return std::nullopt;
    } catch (const AccountError&) {
        // The service may be back at the next start; the session stays.
        return std::nullopt;
    }
}

void KorvaAccountClient::logout() {
    std::optional<std::string> token = stored_token();
    if (!token) return;
    try {
        request("/api/launcher/auth/logout", "POST", std::nullopt, token);
    } catch (const AccountError&) {
        // Signing out locally must not depend on the service.
    }
    forget_token(*token);
}

Json KorvaAccountClient::build_access() {
    std::optional<std::string> token;
    try {
        token = stored_token();
    } catch (const CredentialStoreError&) {
        // The access list is public too; without a store it is asked for without a session.
    }
    Answer answer = request("/api/launcher/build-access", "GET", std::nullopt, token);
    return read_build_access(answer.object);
}

std::string KorvaAccountClient::game_ticket() {
    std::optional<std::string> token = stored_token();
    if (!token) throw AccountError("Войдите в зарегистрированный аккаунт KORVA.");
    Answer answer = request("/api/launcher/game-ticket", "POST", std::nullopt, token);
    return read_game_ticket(answer.object);
}

}  // namespace korva::services
