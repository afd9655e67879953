#pragma once
// Where the updater keeps its state inside a game directory, and the fixed figures of its
// downloads. Every name is relative to the game directory.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string_view>

namespace korva::delivery {

inline constexpr std::string_view STATE_DIR = ".korva-launcher";
inline constexpr std::string_view PACK_STATE = ".korva-launcher/pack.json";
inline constexpr std::string_view IMPORT_STATE = ".korva-launcher/korva-pack-manifest.json";
inline constexpr std::string_view DELIVERY_STATE = ".korva-launcher/delivery-state.json";
inline constexpr std::string_view OPTIONAL_SELECTIONS = ".korva-launcher/optional-mods.json";
inline constexpr std::string_view SYNC_JOURNAL = ".korva-launcher/update-transaction.json";
inline constexpr std::string_view BACKUP_FILES = ".korva-launcher/backup-files";
inline constexpr std::string_view STAGING = ".korva-launcher/staging";
inline constexpr std::string_view OPTIONAL_CACHE = ".korva-launcher/optional-cache";
// The pack files last found or made to match their digests, with what they looked like then.
inline constexpr std::string_view VERIFIED_PACK_FILES = ".korva-launcher/pack-files.json";

// The name of a state file inside STATE_DIR.
constexpr std::string_view state_file_name(std::string_view path) {
    return path.substr(path.rfind('/') + 1);
}

// Ceiling of a state file read whole: room for the inventory of the largest archive.
inline constexpr std::int64_t STATE_FILE_LIMIT = 64 * 1024 * 1024;

inline constexpr std::string_view USER_AGENT = "KorvaLauncher/1.0";
inline constexpr double DOWNLOAD_TIMEOUT_SECONDS = 60;
inline constexpr auto TRANSFER_BUDGET = std::chrono::seconds(300);
inline constexpr std::size_t READ_BLOCK = 1024 * 1024;

// The read blocks of this thread, one for transfers and one for hashing: allocated once, so the
// thousands of files of a sync do not each pay for fresh pages, and never zeroed, so a thread
// that only ever reads small files only ever touches a few pages.
enum class BlockUse { transfer, hashing };
template <BlockUse use>
char* read_block() {
    thread_local const std::unique_ptr<char[]> block = std::make_unique_for_overwrite<char[]>(READ_BLOCK);
    return block.get();
}

}  // namespace korva::delivery
