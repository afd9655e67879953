/*
 * Checks an installation against its recorded pack state without the network. audit_installation
 * sorts managed files into missing (not a regular file) or changed (digest differs) and lists the
 * player's own jars. offline_launch_allowed answers yes only when a sync completed, no journal or
 * transaction operation is pending, and every managed file is intact. Both read the state
 * leniently, so an unreadable state gives an empty report or false.
 */
#include "delivery/audit.h"

#include <algorithm>
#include <set>

#include "core/ascii.h"
#include "core/file_transaction.h"
#include "core/path_policy.h"
#include "core/pinned_directory.h"
#include "delivery/owned_files.h"
#include "delivery/pack_state.h"
#include "delivery/state_layout.h"

namespace korva::delivery {

namespace fs = std::filesystem;
using core::Json;

namespace {

// A file is intact only if it is a regular file and its SHA-256 equals the recorded one; a link or
// directory under the name fails.
bool intact(DirectoryPins& game, const std::string& path, const std::string& digest) {
    return game.facts(path).kind == core::EntryKind::file && game.sha256(path) == digest;
}

// Answers jar files in mods, sorted by name, whose lower-cased name is neither a managed mod's
// file name nor an optional mod.
std::vector<std::string> own_mods(const fs::path& game_dir, const Json& state,
                                  const std::vector<std::pair<std::string, std::string>>& managed) {
    std::vector<std::string> extras;
    const fs::path mods = core::checked_path(game_dir, "mods");
    // With no managed files there is nothing to compare against, so no jar is called the player's
    // own.
    if (managed.empty() || core::entry_kind(mods) != core::EntryKind::directory) return extras;
    std::set<std::string> known;
    for (const auto& [path, digest] : managed)
        if (path.starts_with("mods/")) known.insert(core::ascii_lower(path.substr(path.rfind('/') + 1)));
    for (const std::string& name : text_list(state, "optional_mods")) known.insert(core::ascii_lower(name));
    const core::PinnedDirectory directory(mods);
    std::vector<std::string> names = directory.list();
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string folded = core::ascii_lower(name);
        // Only regular files count; a directory or link named like a jar is not reported.
        if (folded.ends_with(".jar") && !known.contains(folded) && directory.kind(name) == core::EntryKind::file)
            extras.push_back("mods/" + name);
    }
    return extras;
}

}  // namespace

AuditReport audit_installation(const fs::path& game_dir, const DeliveryRecorder& recorder) {
    AuditReport report;
    const std::optional<Json> state = read_pack_state_leniently(game_dir);
    if (!state) return report;
    const auto managed = managed_files(*state);
    DirectoryPins installed(game_dir);
    for (const auto& [path, digest] : managed) {
        if (installed.facts(path).kind != core::EntryKind::file)
            report.missing.push_back(path);
        else if (installed.sha256(path) != digest)
            report.changed.push_back(path);
    }
    report.extras = own_mods(game_dir, *state, managed);
    if (!report.extras.empty())
        recorder.log("Обнаружены пользовательские моды (сохранены): " + std::to_string(report.extras.size()));
    return report;
}

bool offline_launch_allowed(const fs::path& game_dir) {
    const std::optional<Json> state = read_pack_state_leniently(game_dir);
    if (!state) return false;
    const Json* synced = core::member(*state, "last_successful_update");
    // Every empty or false-like value counts as never synced: null, an empty container, 0, false
    // or "".
    if (!synced || synced->is_null() || synced->empty() || *synced == 0 || *synced == false || *synced == "")
        return false;
    // A sync journal or an unfinished transaction means files may be half replaced, so the launch
    // waits for the network.
    if (file_facts(game_dir, SYNC_JOURNAL).kind != core::EntryKind::missing) return false;
    if (core::entry_kind(core::checked_path(game_dir, core::file_transaction::OPERATION)) != core::EntryKind::missing)
        return false;
    const auto managed = managed_files(*state);
    // An empty inventory proves nothing, so it never allows an offline start.
    if (managed.empty()) return false;
    DirectoryPins installed(game_dir);
    for (const auto& [path, digest] : managed)
        if (!intact(installed, path, digest)) return false;
    return true;
}

}  // namespace korva::delivery
