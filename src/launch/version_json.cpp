/*
 * Reads a game version's JSON from its directory and resolves its inheritsFrom chain into one
 * merged version. load_version walks from the requested id up to the root, reading each file with
 * read_installed_version. It then folds the chain back down with merge_versions, so each child is
 * merged over everything above it. Ids and version texts are checked before they become part of a
 * path or a message.
 */
#include "launch/version_json.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "core/errors.h"
#include "core/path_policy.h"
#include "core/relative_path.h"
#include "launch/game_files.h"

namespace korva::launch {

namespace fs = std::filesystem;
using core::Json;

void check_version_id(std::string_view id) {
    if (id.size() > 128 || !core::is_safe_component(id)) throw ValueError("Invalid version id: " + std::string(id));
}

void check_version_text(std::string_view text) {
    bool plain = !text.empty() && text.size() <= 64 && text.front() != '.' &&
                 std::all_of(text.begin(), text.end(), [](unsigned char c) {
                     return std::isalnum(c) || c == '.' || c == '-' || c == '_' || c == '+';
                 });
    if (!plain) throw ValueError("Invalid version: " + std::string(text.substr(0, 64)));
}

std::string version_json_path(std::string_view id) {
    return "versions/" + std::string(id) + "/" + std::string(id) + ".json";
}

std::optional<Json> read_installed_version(const fs::path& game_dir, std::string_view id) {
    check_version_id(id);
    std::optional<std::string> text =
        read_game_file(core::checked_path(game_dir, version_json_path(id)), MAX_VERSION_JSON_BYTES);
    if (!text) return std::nullopt;
    std::optional<Json> version = core::try_parse_json(*text);
    // Unparsable JSON, a non-object, or a file whose own id differs from the requested one all
    // count as not installed.
    if (!version || !version->is_object() || core::string_or(*version, "id") != id) return std::nullopt;
    return version;
}

Json merge_versions(const Json& child, const Json& parent) {
    Json merged = parent;
    for (const auto& [key, value] : child.items()) {
        if (key == "libraries" && value.is_array()) {
            Json libraries = value;
            if (const Json* inherited = core::member(parent, "libraries"); inherited && inherited->is_array())
                libraries.insert(libraries.end(), inherited->begin(), inherited->end());
            merged["libraries"] = std::move(libraries);
        } else if (key == "arguments" && value.is_object()) {
            Json arguments =
                parent.contains("arguments") && parent["arguments"].is_object() ? parent["arguments"] : Json::object();
            for (const auto& [kind, list] : value.items()) {
                if (!list.is_array()) continue;
                Json& joined = arguments[kind];
                // A kind the parent lacks, or holds as a non-array, starts empty. The parent's
                // entries come first, then the child's.
                if (!joined.is_array()) joined = Json::array();
                joined.insert(joined.end(), list.begin(), list.end());
            }
            merged["arguments"] = std::move(arguments);
        } else if (key == "downloads" && value.is_object()) {
            // By kind: a profile's empty (or partial) "downloads" keeps the game's client jar and
            // its digest.
            Json downloads =
                parent.contains("downloads") && parent["downloads"].is_object() ? parent["downloads"] : Json::object();
            for (const auto& [kind, entry] : value.items()) downloads[kind] = entry;
            merged["downloads"] = std::move(downloads);
        } else if (key != "inheritsFrom") {
            merged[key] = value;
        }
    }
    // A child without its own jar runs the parent's jar, or the parent's id when the parent names
    // none. Because load_version sets jar on the root, the whole chain inherits the root's jar.
    if (!child.contains("jar")) merged["jar"] = core::string_or(parent, "jar", core::string_or(parent, "id"));
    merged.erase("inheritsFrom");
    return merged;
}

Json load_version(const fs::path& game_dir, std::string_view id) {
    std::vector<Json> chain;
    std::set<std::string> seen;
    std::string next(id);
    while (true) {
        // The check runs before reading, so when A inherits B and B inherits A, the second visit
        // to A throws.
        if (!seen.insert(next).second) throw ValueError("Version inheritance loops at " + next);
        // Counts the versions already read, so at most MAX_INHERITANCE_DEPTH files are read.
        if (chain.size() == MAX_INHERITANCE_DEPTH)
            throw ValueError("Version inheritance is too deep: " + std::string(id));
        std::optional<Json> version = read_installed_version(game_dir, next);
        if (!version) throw NotFoundError("Version " + next + " is not installed");
        std::string parent = core::string_or(*version, "inheritsFrom");
        chain.push_back(std::move(*version));
        if (parent.empty()) break;
        next = parent;
    }
    Json merged = std::move(chain.back());
    if (!merged.contains("jar")) merged["jar"] = core::string_or(merged, "id");
    // i runs from the second-to-last entry down to 0. For [child, parent, root], the parent is
    // merged over the root, then the child over that result.
    for (std::size_t i = chain.size() - 1; i-- > 0;) merged = merge_versions(chain[i], merged);
    return merged;
}

}  // namespace korva::launch
