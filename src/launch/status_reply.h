#pragma once
// A game server's reply to the status request, read from any byte stream: the connection in
// the product, pieces of any size elsewhere.

#include <string>

#include "core/byte_stream.h"
#include "core/json.h"

namespace korva::launch {

// The status text of the reply: the frame length, packet id 0 and the text announced by its
// length. Throws ValueError "Сервер закрыл соединение" when the stream ends inside a VarInt,
// "Некорректный VarInt", "Неожиданный ответ сервера" for a packet id other than 0, "Ответ сервера
// слишком большой" for a text announced above MAX_STATUS_BYTES (nothing of it is read) and
// "Неполный ответ сервера" when the stream ends inside the text.
std::string read_status_text(core::ByteSource& reply);

// The status object of a status text. Throws ValueError "Server status is not valid UTF-8" and
// the parser's error for text that is not JSON.
core::Json parse_status_text(const std::string& text);

}  // namespace korva::launch
