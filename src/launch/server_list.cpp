#include "launch/server_list.h"

#include <optional>
#include <string>
#include <vector>

#include "core/atomic_files.h"
#include "core/case_folding.h"
#include "core/path_text.h"
#include "launch/game_files.h"
#include "launch/nbt.h"
#include "launch/nbt_io.h"

namespace korva::launch {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view SERVERS_MEMBER = "servers";

nbt::Compound launcher_entry(std::string_view name, std::string_view address) {
    return nbt::Compound{{
        {"name", nbt::Tag{std::string(name)}},
        {"ip", nbt::Tag{std::string(address)}},
        {"hidden", nbt::Tag{std::int8_t{0}}},
        {"acceptTextures", nbt::Tag{std::int8_t{1}}},
    }};
}

// Keeps the damaged file's bytes once, so that a player's list the launcher could not read can
// still be recovered by hand; a later damaged file never overwrites that first copy.
void keep_broken_copy(const fs::path& path, const std::string& reason, const LaunchLog& log) {
    fs::path broken = path;
    broken += ".broken";
    const std::string file = core::utf8_of(path.filename());
    const std::string copy = core::utf8_of(broken.filename());
    std::string kept = copy + " already holds an earlier copy";
    if (!game_file_exists(broken)) {
        core::atomic_copy(path, broken);
        kept = "its bytes are kept in " + copy;
    }
    write_log(log, file + " is damaged (" + reason + "); " + kept + "; starting a new server list");
}

// The root compound of the file, or an empty one when the file is missing or damaged. Only a
// failure to decode counts as damage: anything else stops here, before anything is written.
nbt::Compound read_root(const fs::path& path, const LaunchLog& log) {
    std::string reason;
    try {
        const std::optional<std::string> bytes = read_game_file(path, nbt::MAX_FILE_BYTES);
        if (!bytes) return {};
        return nbt::read_file(*bytes);
    } catch (const OversizedFileError& error) {
        reason = error.what();
    } catch (const nbt::DecodeError& error) {
        reason = error.what();
    }
    keep_broken_copy(path, reason, log);
    return {};
}

// The entries of a list of compounds; anything else under the name starts an empty list.
std::vector<nbt::Tag> server_entries(const nbt::Compound& root) {
    const nbt::Tag* member = root.find(SERVERS_MEMBER);
    const auto* list = member ? std::get_if<nbt::List>(&member->value) : nullptr;
    if (!list || list->item_id != nbt::TAG_COMPOUND) return {};
    return list->items;
}

bool matches(const nbt::Tag& entry, const std::string& folded_name, const std::string& folded_address) {
    const auto& server = std::get<nbt::Compound>(entry.value);
    auto folded = [&](std::string_view member) {
        const std::string* text = nbt::string_value(server.find(member));
        return core::case_fold(text ? *text : std::string());
    };
    return folded("ip") == folded_address || folded("name") == folded_name;
}

}  // namespace

void ensure_server(const fs::path& path, std::string_view name, std::string_view address, const LaunchLog& log) {
    nbt::Compound root = read_root(path, log);
    std::vector<nbt::Tag> entries = server_entries(root);
    nbt::Tag entry{launcher_entry(name, address)};
    const std::string folded_name = core::case_fold(name);
    const std::string folded_address = core::case_fold(address);
    auto match = entries.begin();
    while (match != entries.end() && !matches(*match, folded_name, folded_address)) ++match;
    if (match != entries.end())
        *match = std::move(entry);
    else
        entries.insert(entries.begin(), std::move(entry));
    root.set(SERVERS_MEMBER, nbt::Tag{nbt::List{nbt::TAG_COMPOUND, std::move(entries)}});
    write_game_file(path, nbt::write_file(root));
}

}  // namespace korva::launch
