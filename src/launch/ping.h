#pragma once
// A world's live status, asked of its game server with the game's own status exchange. Many
// worlds are pinged at once at start: each call opens and closes its own connection and shares
// nothing, so callers run one call per world on their own worker threads. Never call it on the
// window thread: it blocks for up to its time limit per wait.

#include <chrono>
#include <cstdint>
#include <string_view>

#include "core/json.h"
#include "core/limits.h"

namespace korva::launch {

// The server's status object, parsed from its JSON text. `address` is read by
// parse_server_address. `timeout` bounds the connection attempt and each single send or receive,
// not the exchange as a whole. Throws:
// - ValueError from parse_server_address, before any connection;
// - UrlError (host not found, connection refused or lost) and TimeoutError from the connection;
// - ValueError "Сервер закрыл соединение" when the connection ends inside a VarInt,
//   "Некорректный VarInt", "Неожиданный ответ сервера" for a packet id other than 0,
//   "Ответ сервера слишком большой" for a status text announced above 1048576 bytes (nothing of
//   it is read), "Неполный ответ сервера" when the connection ends inside the text,
//   "Server status is not valid UTF-8", and the parser's error for text that is not JSON.
core::Json ping(std::string_view address, core::Timeout timeout = std::chrono::seconds(3));

struct PlayerCount {
    std::int64_t online = 0;
    std::int64_t max = 0;

    bool operator==(const PlayerCount&) const = default;
};

// The `players` counts of a status object; a count that is not a whole number from 0 to 2^31-1
// (missing, text, negative, fractional, huge) is 0.
PlayerCount player_count(const core::Json& status);

}  // namespace korva::launch
