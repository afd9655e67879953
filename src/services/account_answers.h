#pragma once
// What the launcher reads of the account service's answers: the JSON object every answer must
// be, the profile of a sign-in or a restored session, the session token of a sign-in, the build
// access list and the game ticket. Each reader refuses an answer of another shape with the
// account error the client has always raised for it.

#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"
#include "services/account_errors.h"

namespace korva::services {

struct KorvaProfile {
    std::string minecraft_nick;
    std::string email;
    std::optional<std::string> skin_url;  // the service path, as the service gave it
    std::optional<std::string> skin_png;  // the image bytes, when they could be fetched
    std::string skin_model = "default";   // "slim" or "default"
    bool is_admin = false;
    bool operator==(const KorvaProfile&) const = default;
};

// True for exactly 64 characters of 0-9 and a-f: the form of session tokens and game tickets.
bool is_session_secret(std::string_view text);

// An answer the client cannot read at all.
inline constexpr const char* BAD_ACCOUNT_ANSWER = "Сервис аккаунтов вернул некорректный ответ.";

// A JSON answer body as an object. Throws ProtocolError BAD_ACCOUNT_ANSWER for text that is not
// JSON and "Сервис аккаунтов вернул неверную структуру ответа." for
// JSON of another kind.
core::Json read_account_answer(std::string_view body);

// The "user" of a sign-in or profile answer, its skin not yet fetched (skin_png empty). Throws
// ProtocolError for a missing user, a skin address that is not text, a nick outside 3-16 of
// A-Z, a-z, 0-9 and "_", or an e-mail or admin flag of another type.
KorvaProfile read_profile_answer(const core::Json& answer);

// The session token of a sign-in answer. Throws AccountError "Сервер не вернул сессию
// лаунчера." unless it is a session secret.
std::string read_login_token(const core::Json& answer);

// World id → access object of the build access answer; see KorvaAccountClient::build_access.
// Throws ProtocolError "Некорректный список сборок." when "builds" is not an object of objects.
core::Json read_build_access(const core::Json& answer);

// The ticket of a game ticket answer. Throws AccountError "Сервер не выдал игровой пропуск."
// unless it is a session secret.
std::string read_game_ticket(const core::Json& answer);

}  // namespace korva::services
