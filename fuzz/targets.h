#pragma once
// The parsers of outside input as the fuzz targets and the regression replay drive them. Each
// function hands the bytes to the entry the launcher itself uses and swallows only the errors the
// launcher turns into a message for the player; anything else (a crash, a sanitizer report, an
// escaping exception of another kind) is a fault.

#include <span>
#include <string_view>

namespace korva::fuzz {

// A modpack manifest as a manifest host answers it.
void fuzz_manifest(std::string_view bytes);
// The launcher's release answer: a signed envelope (signed here with the fuzz key when it carries
// no "signature") or a plain release object.
void fuzz_release(std::string_view bytes);
// A world catalogue envelope, signed here with the fuzz key when it carries no "signature".
void fuzz_catalogue(std::string_view bytes);
// An NBT file such as the server list: decoded, and what decodes written back.
void fuzz_nbt(std::string_view bytes);
// A game server's status reply, handed to the reader in pieces of odd sizes that the first byte
// chooses.
void fuzz_ping(std::string_view bytes);

struct Target {
    std::string_view name;
    void (*run)(std::string_view bytes);
};

// Every target by the name of its folders under fuzz/corpus and fuzz/regressions.
std::span<const Target> all_targets();

}  // namespace korva::fuzz
