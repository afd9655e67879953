/*
 * Builds the command line that starts an installed version. build_command loads the merged
 * metadata, extracts natives, settles the client jar and saves the file record. It then assembles
 * the classpath and a table of ${key} values, and substitute fills these into the metadata's JVM
 * and game arguments, or into a fixed set for versions that list only minecraftArguments. Nothing
 * is downloaded: each jar and configuration placed on the command must already be recorded in the
 * installer's verified files, or NotFoundError is thrown.
 */
#include "launch/launch_command.h"

#include "core/atomic_files.h"
#include "core/errors.h"
#include "core/path_policy.h"
#include "core/path_text.h"
#include "core/relative_path.h"
#include "launch/assets.h"
#include "launch/game_files.h"
#include "launch/libraries.h"
#include "launch/natives.h"
#include "launch/version_json.h"

namespace korva::launch {

namespace fs = std::filesystem;
using core::Json;

namespace {

using Values = std::map<std::string, std::string>;

void add_arguments(const Json& list, const RuleContext& context, const Values& values, std::vector<std::string>& out) {
    // Anything but an array adds nothing, and so does any entry that is neither a string nor an
    // object.
    if (!list.is_array()) return;
    for (const Json& entry : list) {
        if (entry.is_string()) {
            out.push_back(substitute(entry.get<std::string>(), values));
            continue;
        }
        if (!entry.is_object()) continue;
        // An object entry counts only when its rules allow it for the context, whose features
        // build_command sets. An entry without rules always counts.
        if (const Json* rules = core::member(entry, "rules"); rules && !rules_allow(*rules, context)) continue;
        const Json* value = core::member(entry, "value");
        if (!value) continue;
        if (value->is_string()) out.push_back(substitute(value->get<std::string>(), values));
        // A value may be one string or a list of them, and non-string parts are skipped.
        if (value->is_array())
            for (const Json& part : *value)
                if (part.is_string()) out.push_back(substitute(part.get<std::string>(), values));
    }
}

std::vector<std::string> split_spaces(std::string_view text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string_view::npos) end = text.size();
        // Runs of spaces give no empty arguments: "a  b" splits into "a" and "b".
        if (end > start) out.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

std::string absolute(const GameInstaller& installer, const std::string& relative) {
    return core::utf8_of(installer.game_dir() / core::path_from_utf8(relative));
}

void require(GameInstaller& installer, const RemoteFile& file) {
    // A file with no digest in the metadata counts when any record of it exists. A file with a
    // digest counts only when its record holds that digest. Nothing is fetched here.
    bool in_place = file.sha1.empty() ? installer.files().recorded_tag(file.path).has_value()
                                      : installer.files().recorded(file.path, file.sha1);
    if (!in_place) throw NotFoundError("Missing game file: " + file.path);
}

// The client jar the classpath names. A version that inherits the game runs from a jar of its
// own name, "versions/<id>/<id>.jar": a Forge-style loader leaves exactly "${version_name}.jar"
// of the classpath to the game (its -DignoreList says so) and loads every other jar itself, so
// the game's jar under the game's name would be loaded a second time and the loader refuses to
// start. That jar is a copy of the game's client jar, checked by the same digest, made again
// whenever it is missing or no longer the verified copy. A version that names its jar runs from
// that one.
std::string client_jar_for(GameInstaller& installer, const Json& merged, std::string_view id, bool names_jar) {
    const std::string game_jar = client_jar_path(merged);
    const std::optional<RemoteFile> client = client_jar_file(merged);
    if (client) require(installer, *client);
    const std::string own_jar = "versions/" + std::string(id) + "/" + std::string(id) + ".jar";
    // The game's jar is used directly when the version names its own jar, when no client jar is
    // listed, or when the version's own path is already the game's jar.
    if (names_jar || !client || own_jar == game_jar) return game_jar;
    // A copy already recorded with the client's digest is reused without copying again.
    if (installer.files().recorded(own_jar, client->sha1)) return own_jar;
    const fs::path& game_dir = installer.game_dir();
    core::atomic_copy(core::checked_path(game_dir, game_jar), core::checked_path(game_dir, own_jar));
    // The copy must match the client jar's digest and size, or IntegrityError is thrown.
    if (!installer.files().verify(own_jar, client->sha1, client->size))
        throw IntegrityError("SHA-1 mismatch: " + own_jar);
    return own_jar;
}

// Where versions from before the asset store read their assets by name.
std::string game_assets(GameInstaller& installer, const Json& merged) {
    std::string id = asset_index_id(merged);
    std::string assets = absolute(installer, "assets");
    // The assets folder is returned without reading anything when the index id would not form a
    // safe file name. It is also returned when the index is missing, is not valid JSON, or is not
    // an object.
    if (!core::is_safe_component(id + ".json")) return assets;
    std::optional<std::string> text = read_game_file(
        core::checked_path(installer.game_dir(), "assets/indexes/" + id + ".json"), MAX_ASSET_INDEX_BYTES);
    std::optional<Json> index = text ? core::try_parse_json(*text) : std::nullopt;
    if (!index || !index->is_object()) return assets;
    // map_to_resources is checked before virtual, so an index that sets both uses the resources
    // folder.
    if (index->value("map_to_resources", false)) return absolute(installer, "resources");
    if (index->value("virtual", false)) return absolute(installer, "assets/virtual/" + id);
    return assets;
}

}  // namespace

bool declares_quick_play(const Json& merged) {
    const Json* arguments = core::member(merged, "arguments");
    const Json* game = arguments ? core::member(*arguments, "game") : nullptr;
    if (!game || !game->is_array()) return false;
    for (const Json& entry : *game) {
        const Json* rules = core::member(entry, "rules");
        if (!rules || !rules->is_array()) continue;
        for (const Json& rule : *rules) {
            const Json* features = core::member(rule, "features");
            // Only the presence of the feature key counts, not the value that the rule requires.
            if (features && features->is_object() && features->contains("is_quick_play_multiplayer")) return true;
        }
    }
    return false;
}

std::string substitute(std::string_view text, const Values& values) {
    std::string out;
    std::size_t position = 0;
    while (position < text.size()) {
        std::size_t start = text.find("${", position);
        std::size_t end = start == std::string_view::npos ? start : text.find('}', start + 2);
        // An unclosed "${" ends the scan, and the rest is kept as it is.
        if (end == std::string_view::npos) break;
        out.append(text.substr(position, start - position));
        auto found = values.find(std::string(text.substr(start + 2, end - start - 2)));
        // A key with no value stays in the output as written. With version_name=1.20, "--version
        // ${version_name}" becomes "--version 1.20", while "${unknown}" passes through unchanged.
        out.append(found != values.end() ? found->second : std::string(text.substr(start, end - start + 1)));
        position = end + 1;
    }
    out.append(text.substr(std::min(position, text.size())));
    return out;
}

char classpath_separator() {
#ifdef _WIN32
    return ';';
#else
    return ':';
#endif
}

std::vector<std::string> build_command(GameInstaller& installer, std::string_view id, const CommandOptions& options) {
    check_version_id(id);
    const Json merged = load_version(installer.game_dir(), id);
    const std::string main_class = core::string_or(merged, "mainClass");
    if (main_class.empty()) throw ValueError("Version " + std::string(id) + " names no main class");

    const std::vector<Library> libraries = resolve_libraries(merged, installer.rules());
    const std::string natives = "versions/" + std::string(id) + "/natives";
    // Natives are extracted on every launch into the version's own folder, before the file record
    // is saved.
    extract_natives(installer.files(), libraries, natives);
    const std::optional<Json> own = read_installed_version(installer.game_dir(), id);
    // Whether the version names a jar is read from its own installed metadata, not the merged one,
    // so a jar inherited from a parent does not count.
    const std::string client_jar = client_jar_for(installer, merged, id, own && own->contains("jar"));
    installer.files().save();

    std::string classpath;
    for (const Library& library : libraries) {
        if (!library.classpath) continue;
        require(installer, library.file);
        // Each classpath library must be recorded in place. The client jar goes last, after the
        // separator that follows the last library.
        classpath += absolute(installer, library.file.path) + classpath_separator();
    }
    classpath += absolute(installer, client_jar);

    // Quick play is used only when a server is asked for and the metadata declares the multiplayer
    // feature. Otherwise the server is passed as --server and --port at the end.
    const bool quick_play = !options.server.empty() && declares_quick_play(merged);
    RuleContext context = installer.rules();
    context.features = {{"is_demo_user", false},
                        {"has_custom_resolution", options.custom_resolution},
                        {"has_quick_plays_support", false},
                        {"is_quick_play_singleplayer", false},
                        {"is_quick_play_multiplayer", quick_play},
                        {"is_quick_play_realms", false}};

    const Json* arguments = core::member(merged, "arguments");
    const std::string legacy_arguments = core::string_or(merged, "minecraftArguments");
    Values values = {
        {"auth_player_name", options.username},
        {"version_name", std::string(id)},
        {"game_directory", core::utf8_of(options.game_directory)},
        {"assets_root", absolute(installer, "assets")},
        {"assets_index_name", asset_index_id(merged)},
        {"auth_uuid", options.uuid},
        {"auth_access_token", options.token},
        {"auth_session", options.token},
        {"clientid", ""},
        {"auth_xuid", ""},
        {"user_type", "legacy"},
        {"user_properties", "{}"},
        {"version_type", core::string_or(merged, "type", "release")},
        {"resolution_width", options.resolution_width},
        {"resolution_height", options.resolution_height},
        {"natives_directory", absolute(installer, natives)},
        {"launcher_name", options.launcher_name},
        {"launcher_version", options.launcher_version},
        {"classpath", classpath},
        {"classpath_separator", std::string(1, classpath_separator())},
        {"library_directory", absolute(installer, "libraries")},
        {"quickPlayPath", ""},
        {"quickPlaySingleplayer", ""},
        {"quickPlayRealms", ""},
        {"quickPlayMultiplayer", options.server + (options.port.empty() ? "" : ":" + options.port)},
    };
    // game_assets reads the asset index from disk, so it is resolved only when the legacy
    // arguments use it.
    if (legacy_arguments.find("${game_assets}") != std::string::npos)
        values["game_assets"] = game_assets(installer, merged);

    std::vector<std::string> command{core::utf8_of(options.executable_path)};
    command.insert(command.end(), options.jvm_arguments.begin(), options.jvm_arguments.end());
    std::vector<std::string> game;
    // Here the launcher adds no -cp of its own: the JVM arguments come only from the options and
    // the metadata. The game arguments are gathered separately so they can follow the main class.
    if (arguments && arguments->is_object()) {
        if (const Json* jvm = core::member(*arguments, "jvm")) add_arguments(*jvm, context, values, command);
        if (const Json* list = core::member(*arguments, "game")) add_arguments(*list, context, values, game);
    } else {
        // Versions before 1.13 name no JVM arguments: these are the ones they were started with.
        if (context.os_name == "osx") command.push_back("-XstartOnFirstThread");
        for (const char* argument :
             {"-Djava.library.path=${natives_directory}", "-Dminecraft.launcher.brand=${launcher_name}",
              "-Dminecraft.launcher.version=${launcher_version}", "-cp", "${classpath}"})
            command.push_back(substitute(argument, values));
        for (const std::string& argument : split_spaces(legacy_arguments)) game.push_back(substitute(argument, values));
    }
    // The logging argument gets its own table holding only ${path}, set to the absolute path of
    // the logging file, which must be recorded in place.
    if (options.enable_logging_config) {
        if (std::optional<RemoteFile> logging = logging_file(merged)) {
            require(installer, *logging);
            const Json& client = merged["logging"]["client"];
            std::string argument = core::string_or(client, "argument");
            if (!argument.empty())
                command.push_back(substitute(argument, {{"path", absolute(installer, logging->path)}}));
        }
    }
    command.push_back(main_class);
    command.insert(command.end(), game.begin(), game.end());
    if (!options.server.empty() && !quick_play) {
        command.insert(command.end(), {"--server", options.server});
        if (!options.port.empty()) command.insert(command.end(), {"--port", options.port});
    }
    // Versions with an arguments object take the resolution through the has_custom_resolution
    // feature, so these flags are appended only for legacy ones.
    if (options.custom_resolution && !(arguments && arguments->is_object()))
        command.insert(command.end(), {"--width", options.resolution_width, "--height", options.resolution_height});
    return command;
}

}  // namespace korva::launch
