/*
 * Stores the player's optional-group choices as a JSON object keyed by lower-cased group id,
 * narrows them to one release, and decides which file entries a sync installs. read_selections and
 * write_selections persist the map. resolve_selections fits it to the release's groups and their
 * defaults. is_wanted asks group_of which group governs an optional entry. switched checks a
 * requested change against the catalog's conflicts and dependencies and returns the new map. The
 * functions share no state: each takes the selections as an argument and returns its result.
 */
#include "delivery/optional_mods.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "core/ascii.h"
#include "core/atomic_files.h"
#include "core/errors.h"
#include "core/joined.h"
#include "core/path_policy.h"
#include "delivery/manifest.h"
#include "delivery/owned_files.h"
#include "delivery/state_layout.h"

namespace korva::delivery {

namespace fs = std::filesystem;
using core::Json;

namespace {

// Collects the ids listed under `key`, lower-cased so they compare with the lower-cased catalog
// and selection ids. A missing key or a non-array value gives an empty list, so nothing is checked
// for it.
std::vector<std::string> ids(const Json& item, std::string_view key) {
    std::vector<std::string> out;
    if (const Json* list = core::member(item, key); list && list->is_array())
        for (const Json& id : *list) out.push_back(core::ascii_lower(core::text_form(id)));
    return out;
}

}  // namespace

Selections read_selections(const fs::path& game_dir) {
    Selections selections;
    std::optional<Json> document;
    // An Error raised while reading, such as a non-regular file or one past STATE_FILE_LIMIT,
    // leaves the selections empty instead of reaching the caller.
    try {
        std::optional<std::string> text = read_owned_file(game_dir, OPTIONAL_SELECTIONS, STATE_FILE_LIMIT);
        if (text) document = core::try_parse_json(*text);
    } catch (const Error&) {
        return selections;
    }
    // Text that does not parse, or a top-level value that is not an object (a JSON array, say),
    // also counts as no selections.
    if (!document || !document->is_object()) return selections;
    // Keys are lower-cased here, so "Shaders" and "shaders" collapse into one entry, and whichever
    // is visited later wins.
    for (const auto& [id, value] : document->items()) selections[core::ascii_lower(id)] = pack_truthy(value);
    return selections;
}

void write_selections(const fs::path& game_dir, const Selections& selections) {
    Json document = Json::object();
    // Ids are written as held; read_selections lower-cases them again when it reads them back.
    for (const auto& [id, enabled] : selections) document[id] = enabled;
    core::atomic_json(core::checked_path(game_dir, OPTIONAL_SELECTIONS), document);
}

// Example: groups a (default on) and b (default off) with stored {b:true, c:true} give {a:true,
// b:true}; c is dropped and a takes its default.
Selections resolve_selections(const PackRelease& release, const Selections& stored) {
    Selections out;
    for (const OptionalMod& group : release.optional_mods) {
        auto found = stored.find(group.id);
        out[group.id] = found != stored.end() ? found->second : group.default_enabled;
    }
    return out;
}

std::string group_of(const PackRelease& release, const PackFile& entry) {
    std::string owner;
    // Every group is scanned without stopping, so the last group listing the path owns it. Paths
    // are compared exactly, letter case included.
    for (const OptionalMod& group : release.optional_mods)
        if (std::find(group.files.begin(), group.files.end(), entry.path) != group.files.end()) owner = group.id;
    return owner.empty() ? core::ascii_lower(entry.id) : owner;
}

bool is_wanted(const PackRelease& release, const PackFile& entry, const Selections& selections) {
    // Modes are compared case-sensitively, and any mode other than these two is never installed.
    // An optional entry whose group is absent from the selections counts as off.
    if (entry.mode == "required") return true;
    if (entry.mode != "optional") return false;
    auto found = selections.find(group_of(release, entry));
    return found != selections.end() && found->second;
}

Selections switched(const Json& catalog, Selections selections, std::string_view mod_id, bool enabled) {
    // The request is trimmed and lower-cased, so " Shaders " matches the catalog item "shaders".
    const std::string id = core::ascii_lower(std::string(core::ascii_trim(mod_id)));
    const Json* group = nullptr;
    std::vector<std::string> catalogued;
    // A catalog that is not an array knows no ids, so every switch throws. When two items share an
    // id, the last one's rules apply.
    if (catalog.is_array())
        for (const Json& item : catalog) {
            const std::string item_id = core::ascii_lower(core::string_or(item, "id"));
            catalogued.push_back(item_id);
            if (item_id == id) group = &item;
        }
    if (!group) throw ValueError("Неизвестный optional mod: " + id);
    auto selected = [&](const std::string& other) {
        auto found = selections.find(other);
        return found != selections.end() && found->second;
    };
    // Only switching on is checked; switching off never throws for a known id, even while a
    // selected group depends on it.
    if (enabled) {
        std::vector<std::string> conflicting;
        for (const std::string& other : ids(*group, "conflicts"))
            if (selected(other)) conflicting.push_back(other);
        if (!conflicting.empty()) throw ValueError("Несовместимо с: " + core::joined(conflicting, ", "));
        std::vector<std::string> missing;
        // A dependency the catalog does not list is ignored and never blocks the switch.
        for (const std::string& other : ids(*group, "dependencies"))
            if (std::find(catalogued.begin(), catalogued.end(), other) != catalogued.end() && !selected(other))
                missing.push_back(other);
        if (!missing.empty()) throw ValueError("Сначала включите: " + core::joined(missing, ", "));
    }
    // The map came by value, so the caller's selections stay as they were until it stores the
    // returned map.
    selections[id] = enabled;
    return selections;
}

}  // namespace korva::delivery
