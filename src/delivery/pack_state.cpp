/*
 * Reads, checks and builds the launcher's pack state for a game directory. validate_pack_state
 * runs on every read: it checks the paths taken from the managed_files keys, preserved_files and
 * each optional catalog group's files against the allowed roots, and checks each optional mod name
 * as a single component. The lenient reader turns an unreadable or non-JSON file into no state,
 * but a structural error still throws.
 */
#include "delivery/pack_state.h"

#include <algorithm>
#include <set>

#include "core/errors.h"
#include "core/path_policy.h"
#include "core/relative_path.h"
#include "delivery/manifest.h"
#include "delivery/owned_files.h"
#include "delivery/pack_layout.h"
#include "delivery/state_layout.h"

namespace korva::delivery {

namespace fs = std::filesystem;
using core::Json;

namespace {

// Built once on first use from ALLOWED_ROOTS, so every path check compares first components
// against the same set.
const std::set<std::string>& allowed_roots() {
    static const std::set<std::string> roots(ALLOWED_ROOTS.begin(), ALLOWED_ROOTS.end());
    return roots;
}

// A list member of text items; absent and null are empty.
std::vector<std::string> texts(const Json& object, std::string_view key, const char* message) {
    // A missing key and an explicit null both give an empty list. Any other non-array, or any
    // non-string item, throws the caller's message, so one helper serves the several error texts.
    const Json* value = core::member(object, key);
    std::vector<std::string> out;
    if (!value || value->is_null()) return out;
    if (!value->is_array()) throw ValueError(message);
    for (const Json& item : *value) {
        if (!item.is_string()) throw ValueError(message);
        out.push_back(item.get<std::string>());
    }
    return out;
}

void check_paths(const fs::path& game_dir, const std::vector<std::string>& paths) {
    core::validate_paths(game_dir, paths, allowed_roots());
}

}  // namespace

// Only shape and paths are checked; fields such as version or format are not looked at here.
void validate_pack_state(const Json& state, const fs::path& game_dir) {
    if (!state.is_object()) throw ValueError("Invalid pack state");
    const Json* managed = core::member(state, "managed_files");
    std::vector<std::string> paths;
    if (managed && !managed->is_null()) {
        if (!managed->is_object()) throw ValueError("Invalid managed inventory");
        for (const auto& [path, digest] : managed->items()) paths.push_back(path);
    }
    check_paths(game_dir, paths);
    check_paths(game_dir, texts(state, "preserved_files", "Invalid pack state"));
    if (const Json* catalog = core::member(state, "optional_catalog"); catalog && !catalog->is_null()) {
        if (!catalog->is_array()) throw ValueError("Invalid optional inventory");
        for (const Json& item : *catalog) {
            if (!item.is_object()) throw ValueError("Invalid optional inventory");
            check_paths(game_dir, texts(item, "files", "Invalid optional inventory"));
        }
    }
    // Optional mod names must each pass is_safe_component. The other lists are instead checked as
    // paths below the allowed roots.
    for (const std::string& name : texts(state, "optional_mods", "Invalid optional mod filename"))
        if (!core::is_safe_component(name)) throw ValueError("Invalid optional mod filename");
}

Json read_pack_state(const fs::path& game_dir) {
    // A missing pack.json is not an error. It means nothing is installed and yields an empty
    // object.
    std::optional<std::string> text = read_owned_file(game_dir, PACK_STATE, STATE_FILE_LIMIT);
    if (!text) return Json::object();
    Json state = core::parse_json(*text);
    validate_pack_state(state, game_dir);
    return state;
}

std::optional<Json> read_pack_state_leniently(const fs::path& game_dir) {
    std::optional<Json> state;
    try {
        std::optional<std::string> text = read_owned_file(game_dir, PACK_STATE, STATE_FILE_LIMIT);
        // try_parse_json gives nothing for text that is not JSON, so a failed read and a parse
        // failure both end as no state.
        state = text ? core::try_parse_json(*text) : Json::object();
    } catch (const Error&) {
        return std::nullopt;  // unreadable counts as no state
    }
    // Kept outside the try so that a parsed state with bad structure or paths throws rather than
    // being taken for no state.
    if (state) validate_pack_state(*state, game_dir);
    return state;
}

std::string installed_version(const fs::path& game_dir) {
    std::optional<Json> state = read_pack_state_leniently(game_dir);
    if (!state) return {};
    const Json* version = core::member(*state, "version");
    // text_form turns a non-string version, such as a number, into text; a null version counts as
    // none.
    return version && !version->is_null() ? core::text_form(*version) : std::string();
}

std::vector<std::pair<std::string, std::string>> managed_files(const Json& state) {
    std::vector<std::pair<std::string, std::string>> out;
    const Json* managed = core::member(state, "managed_files");
    if (!managed || !managed->is_object()) return out;
    for (const auto& [path, digest] : managed->items())
        out.emplace_back(path, digest.is_string() ? digest.get<std::string>() : std::string());
    return out;
}

std::vector<std::string> text_list(const Json& state, std::string_view key) {
    return texts(state, key, "Invalid pack state");
}

Json file_form_state(const PackRelease& release, const std::vector<const PackFile*>& installed,
                     std::int64_t synced_at) {
    Json state = Json::object();
    state["format"] = 3;
    state["schema_version"] = 2;
    state["pack"] = release.pack;
    state["version"] = release.version;
    state["minecraft"] = release.minecraft;
    state["loader"] = release.loader;
    state["loader_version"] = release.loader_version;
    Json managed = Json::object();
    for (const PackFile* file : installed) managed[file->path] = file->sha256;
    state["managed_files"] = std::move(managed);
    Json optional = Json::array();
    Json preserved = Json::array();
    for (const PackFile& file : release.files) {
        if (file.mode == "optional") {
            // The lowercased last path component: "mods/Foo.JAR" gives "foo.jar". For a path
            // without a slash, npos + 1 wraps to 0, so the whole path is used.
            std::string name = file.path.substr(file.path.rfind('/') + 1);
            for (char& c : name)
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
            optional.push_back(std::move(name));
        }
        if (file.mode == "preserve") preserved.push_back(file.path);
    }
    state["optional_mods"] = std::move(optional);
    Json catalog = Json::array();
    for (const OptionalMod& group : release.optional_mods) {
        // A group's download size is the sum of the sizes of release files whose path the group
        // lists; a listed path with no matching file adds nothing.
        std::int64_t download_size = 0;
        for (const PackFile& file : release.files)
            if (std::find(group.files.begin(), group.files.end(), file.path) != group.files.end())
                download_size += file.size;
        catalog.push_back({{"id", group.id},
                           {"name", group.name},
                           {"description", group.description},
                           {"category", group.category},
                           {"recommended", group.recommended},
                           {"defaultEnabled", group.default_enabled},
                           {"restartRequired", group.restart_required},
                           {"performanceImpact", group.performance_impact},
                           {"dependencies", group.dependencies},
                           {"conflicts", group.conflicts},
                           {"minecraftVersion", group.minecraft_version},
                           {"loader", group.loader},
                           {"minimumRam", group.minimum_ram},
                           {"recommendedRam", group.recommended_ram},
                           {"files", group.files},
                           {"downloadSize", download_size}});
    }
    state["optional_catalog"] = std::move(catalog);
    state["preserved_files"] = std::move(preserved);
    state["last_successful_update"] = synced_at;
    state["channel"] = "stable";
    state["display_name"] = release.display_name;
    state["season_name"] = release.season_name;
    state["description"] = release.description;
    state["logo"] = release.logo;
    state["background"] = release.background;
    state["minecraft_server"] = release.minecraft_server;
    return state;
}

}  // namespace korva::delivery
