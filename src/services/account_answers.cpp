/*
 * Turns answers from the account service into checked values. read_account_answer parses a body
 * and requires a JSON object. Each other reader takes that object and pulls out one piece: the
 * profile, the launcher session token, per-world build access, or the game ticket. Wrong types are
 * refused with ProtocolError, and a missing or malformed secret with AccountError.
 */
#include "services/account_answers.h"

#include <algorithm>

#include "core/errors.h"

namespace korva::services {

using core::Json;

namespace {

// 3 to 16 ASCII letters, digits or underscores, counted in bytes; "ab" fails, "Steve_01" passes,
// and any non-ASCII letter fails.
bool is_nick(const std::string& nick) {
    return nick.size() >= 3 && nick.size() <= 16 && std::all_of(nick.begin(), nick.end(), [](char c) {
               return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
           });
}

// The member `key` when it is a session secret.
std::optional<std::string> secret_member(const Json& answer, const char* key) {
    // A value that is not a string, or not in session-secret form, is treated as if it were
    // absent.
    const Json* value = core::member(answer, key);
    if (!value || !value->is_string() || !is_session_secret(value->get<std::string>())) return std::nullopt;
    return value->get<std::string>();
}

}  // namespace

// Exactly 64 lower-case hex characters; upper case is refused.
bool is_session_secret(std::string_view text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(),
                                            [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

Json read_account_answer(std::string_view body) {
    Json parsed;
    try {
        parsed = core::parse_json(body);
    } catch (const ValueError&) {
        // A parse failure is rethrown as ProtocolError, so callers see one error type for a broken
        // answer.
        throw ProtocolError(BAD_ACCOUNT_ANSWER);
    }
    // Valid JSON that is not an object, such as an array, is refused here.
    if (!parsed.is_object()) throw ProtocolError("Сервис аккаунтов вернул неверную структуру ответа.");
    return parsed;
}

KorvaProfile read_profile_answer(const Json& answer) {
    const Json* user = core::member(answer, "user");
    // Every type check runs before the profile is filled, so a failure never returns a partly
    // filled profile. skinUrl may be absent or null.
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
    // An absent isAdmin means false.
    profile.is_admin = admin && admin->get<bool>();
    const Json* model = core::member(*user, "skinModel");
    // Lenient by design: any skinModel other than the string "slim" becomes "default" and never
    // raises an error.
    profile.skin_model = model && model->is_string() && model->get<std::string>() == "slim" ? "slim" : "default";
    if (skin_url && skin_url->is_string()) profile.skin_url = skin_url->get<std::string>();
    return profile;
}

std::string read_login_token(const Json& answer) {
    std::optional<std::string> token = secret_member(answer, "token");
    if (!token) throw AccountError("Сервер не вернул сессию лаунчера.");
    return *token;
}

Json read_build_access(const Json& answer) {
    const Json* builds = core::member(answer, "builds");
    // Every value under "builds" must be an object; iterating a JSON object visits its values.
    if (!builds || !builds->is_object() ||
        !std::all_of(builds->begin(), builds->end(), [](const Json& entry) { return entry.is_object(); }))
        throw ProtocolError("Некорректный список сборок.");
    // Only the fields the window reads, each of its own type: whatever else an entry holds stays
    // with the answer.
    Json access = Json::object();
    // World keys are copied as they are. A field of the wrong type is dropped rather than refused,
    // so {"mode":1,"allowed":true} keeps only "allowed".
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

std::string read_game_ticket(const Json& answer) {
    // Same rule as the login token: the ticket must be a session secret, or AccountError is
    // raised.
    std::optional<std::string> ticket = secret_member(answer, "ticket");
    if (!ticket) throw AccountError("Сервер не выдал игровой пропуск.");
    return *ticket;
}

}  // namespace korva::services
