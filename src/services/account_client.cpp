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
constexpr const char* BAD_STRUCTURE = "Сервис аккаунтов вернул неверную структуру ответа.";
constexpr const char* REFUSED = "Сервер аккаунтов отклонил запрос.";
constexpr const char* UNREACHABLE = "Не удалось подключиться к аккаунтам KORVA.";
constexpr const char* BAD_ANSWER = "Сервис аккаунтов вернул некорректный ответ.";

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

bool is_nick(const std::string& nick) {
    return nick.size() >= 3 && nick.size() <= 16 && std::all_of(nick.begin(), nick.end(), [](char c) {
               return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
           });
}

}  // namespace

const std::string& api_base() {
    static const std::string base =
        std::string("https://") + std::string(app::staging_environment() ? app::deployment::STAGING_SERVICE_HOST
                                                                         : app::deployment::PRIMARY_SERVICE_HOST);
    return base;
}

bool is_session_secret(std::string_view text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(),
                                            [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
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
        Json parsed = core::parse_json(body);
        if (!parsed.is_object()) throw ProtocolError(BAD_STRUCTURE);
        return {std::move(parsed), std::nullopt};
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
        throw ProtocolError(BAD_ANSWER);
    } catch (const Json::exception&) {
        throw ProtocolError(BAD_ANSWER);
    }
}

KorvaProfile KorvaAccountClient::read_profile(const Json& answer, const std::string& token) const {
    const Json* user = core::member(answer, "user");
    if (!user || !user->is_object()) throw ProtocolError("Некорректный профиль аккаунта.");
    const Json* skin_url = core::member(*user, "skinUrl");
    if (skin_url && !skin_url->is_null() && !skin_url->is_string()) throw ProtocolError("Некорректный адрес скина.");
    const Json* nick = core::member(*user, "minecraftNick");
    if (!nick || !nick->is_string() || !is_nick(nick->get<std::string>()))
        throw ProtocolError("У аккаунта KORVA некорректный Minecraft-ник.");
    const Json* email = core::member(*user, "email");
    const Json* admin = core::member(*user, "isAdmin");
    // A number is not a flag: only JSON booleans pass.
    if ((email && !email->is_string()) || (admin && !admin->is_boolean()))
        throw ProtocolError("Некорректные поля профиля.");

    KorvaProfile profile;
    profile.minecraft_nick = nick->get<std::string>();
    if (email) profile.email = email->get<std::string>();
    profile.is_admin = admin && admin->get<bool>();
    const Json* model = core::member(*user, "skinModel");
    profile.skin_model = model && model->is_string() && model->get<std::string>() == "slim" ? "slim" : "default";
    if (skin_url && skin_url->is_string()) {
        profile.skin_url = skin_url->get<std::string>();
        // Checked last, so the token goes nowhere for an answer that is refused anyway.
        if (!profile.skin_url->empty()) profile.skin_png = skin(*profile.skin_url, token);
    }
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
    const Json* token = core::member(answer.object, "token");
    if (!token || !token->is_string() || !is_session_secret(token->get<std::string>()))
        throw AccountError("Сервер не вернул сессию лаунчера.");
    std::string session = token->get<std::string>();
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
    const Json* builds = core::member(answer.object, "builds");
    if (!builds || !builds->is_object() ||
        !std::all_of(builds->begin(), builds->end(), [](const Json& entry) { return entry.is_object(); }))
        throw ProtocolError("Некорректный список сборок.");
    // Only the fields the window reads, each of its own type: whatever else an entry holds stays
    // with the answer.
    Json access = Json::object();
    for (const auto& [world, entry] : builds->items()) {
        Json kept = Json::object();
        if (const Json* mode = core::member(entry, "mode"); mode && mode->is_string()) kept["mode"] = *mode;
        if (const Json* allowed = core::member(entry, "allowed"); allowed && allowed->is_boolean())
            kept["allowed"] = *allowed;
        if (const Json* message = core::member(entry, "message"); message && message->is_string())
            kept["message"] = *message;
        access[world] = std::move(kept);
    }
    return access;
}

std::string KorvaAccountClient::game_ticket() {
    std::optional<std::string> token = stored_token();
    if (!token) throw AccountError("Войдите в зарегистрированный аккаунт KORVA.");
    Answer answer = request("/api/launcher/game-ticket", "POST", std::nullopt, token);
    const Json* ticket = core::member(answer.object, "ticket");
    if (!ticket || !ticket->is_string() || !is_session_secret(ticket->get<std::string>()))
        throw AccountError("Сервер не выдал игровой пропуск.");
    return ticket->get<std::string>();
}

}  // namespace korva::services
