#pragma once
// The game stores NBT text the way Java's DataOutputStream.writeUTF does: NUL as the two bytes
// C0 80 and every character outside the Basic Multilingual Plane as its UTF-16 surrogate pair,
// each half in three bytes. Plain UTF-8 would make the game reject a server name with an emoji,
// and reading only plain UTF-8 would make a file the game wrote look damaged.

#include <optional>
#include <string>
#include <string_view>

namespace korva::launch {

// The text of modified UTF-8 bytes as UTF-8, or nothing when the bytes are not text. Accepted
// like the game accepts them (a plain NUL byte, overlong forms), and also the four-byte form of
// plain UTF-8, which older writers used. A surrogate half without its partner, which Java
// strings may hold, is kept in its three-byte form so that it survives a rewrite unchanged.
std::optional<std::string> decode_modified_utf8(std::string_view bytes);

// The modified UTF-8 form of text that decode_modified_utf8 can answer. Throws ValueError
// "Text is not valid UTF-8" for anything else.
std::string encode_modified_utf8(std::string_view text);

}  // namespace korva::launch
