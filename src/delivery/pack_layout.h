#pragma once
// Which entries of a game directory belong to the pack: the top-level names the launcher may
// install into or delete from, and the state files that record what it installed. Everything
// else there (worlds, screenshots, the player's own files) is the player's.

#include <array>
#include <string_view>

#include "core/file_transaction.h"
#include "delivery/state_layout.h"

namespace korva::delivery {

// The pack's folders.
inline constexpr std::array<std::string_view, 8> PACK_FOLDERS = {
    "mods", "tacz", "config", "kubejs", "libraries", "shaderpacks", "resourcepacks", "defaultconfigs"};

// The file that names the installed release, at the top of the game directory.
inline constexpr std::string_view RELEASE_MARKER = "korva-rc-version.txt";

// The game's own settings file, at the top of the game directory.
inline constexpr std::string_view GAME_OPTIONS = "options.txt";

// `file` followed by the pack's folders.
constexpr std::array<std::string_view, PACK_FOLDERS.size() + 1> with_pack_folders(std::string_view file) {
    std::array<std::string_view, PACK_FOLDERS.size() + 1> roots{file};
    for (std::size_t i = 0; i < PACK_FOLDERS.size(); ++i) roots[i + 1] = PACK_FOLDERS[i];
    return roots;
}

// The first components a manifest path or an archive member may have to be installed.
inline constexpr auto ALLOWED_ROOTS = with_pack_folders(RELEASE_MARKER);

// The first components a path the file transaction replaces or deletes may have. Not the same
// set on purpose: an imported pack brings the game's options.txt, which the transaction
// installs when the player has none, while the release marker is installed only by the
// manifest's file form, which keeps its own journal; the transaction neither writes nor deletes it.
inline constexpr auto TRANSACTION_ROOTS = with_pack_folders(GAME_OPTIONS);

// The state files the file transaction may write: the archive updater's and the pack importer's.
inline constexpr std::array<std::string_view, 2> TRANSACTION_STATES = {PACK_STATE, IMPORT_STATE};

// What every file transaction of a game directory may touch, applied and recovered alike.
inline constexpr core::file_transaction::Scope TRANSACTION_SCOPE{TRANSACTION_ROOTS, TRANSACTION_STATES};

}  // namespace korva::delivery
