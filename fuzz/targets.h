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

// An HTTPS body as the readers take it: in pieces of odd sizes that the first byte chooses, under
// a byte limit that the second byte sets, read whole and copied to a file with its digest.
void fuzz_body(std::string_view bytes);
// An installed game version's metadata (versions/<id>/<id>.json as the download hosts serve it):
// loaded, then its libraries and asset index resolved for a Linux machine.
void fuzz_version(std::string_view bytes);
// A game version's asset index: parsed, and the files it names listed.
void fuzz_asset_index(std::string_view bytes);
// A loader installer's install profile: its client processors resolved.
void fuzz_install_profile(std::string_view bytes);
// The launcher's settings file, launcher.json, brought to the current version.
void fuzz_launcher_config(std::string_view bytes);
// The world list, projects.json, loaded and merged with the built-in worlds.
void fuzz_projects(std::string_view bytes);
// The game's settings file, options.txt, given the launcher's one-time visual adjustment.
void fuzz_options(std::string_view bytes);
// The world feed as the site serves it: validated, and what the launcher reads of each item kept.
void fuzz_feed(std::string_view bytes);
// A CurseForge-format pack archive: a ZIP read and checked, its manifest.json parsed.
void fuzz_curseforge_pack(std::string_view bytes);

// The answers of the outside services, parsed as their clients parse a body (answer_targets.cpp).
// Modrinth's API: read as a search, a version list and a version; every version that results
// checked for install and, over the answer's versions, the install plan of the first one's
// project resolved.
void fuzz_modrinth(std::string_view bytes);
// The CurseForge API's file metadata, checked against the project and file the seeds describe.
void fuzz_curseforge_metadata(std::string_view bytes);
// The account service's answer, read as a sign-in, a profile, the build access and a game ticket.
void fuzz_account(std::string_view bytes);

// Archives and control-plane answers (fuzz/archive_targets.cpp). The archive targets abort when
// anything is written outside the folder they give the launcher.

// An instance archive a player imports: written to a file and imported into an empty instance
// store; a refused archive must leave no instance.
void fuzz_instance_archive(std::string_view bytes);
// A verified pack archive as an update unpacks it into an empty staging folder of a game folder.
void fuzz_pack_archive(std::string_view bytes);
// A control-plane answer: read as an error body, checked as a success answer and, when it
// passes, given to every reader of an answer.
void fuzz_control_plane(std::string_view bytes);

struct Target {
    std::string_view name;
    void (*run)(std::string_view bytes);
};

// Every target by the name of its folders under fuzz/corpus and fuzz/regressions.
std::span<const Target> all_targets();

}  // namespace korva::fuzz
