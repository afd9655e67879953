/*
 * Turns a loader install profile into processor steps ready to run. profile_values first resolves
 * the profile's client data into a map, extracting every installer member it names through the
 * context, and then sets the built-in keys over it. client_processors walks the processors in
 * order, keeps those that run on the client, and resolves each argument and output against that
 * map. game_relative is the shared check that an absolute path stays in the game directory, and it
 * gives the relative form the steps carry.
 */
#include "launch/install_profile.h"

#include "core/errors.h"
#include "core/path_policy.h"
#include "core/path_text.h"
#include "core/relative_path.h"
#include "launch/game_download.h"
#include "launch/libraries.h"

namespace korva::launch {

namespace fs = std::filesystem;
using core::Json;

namespace {

using Values = std::map<std::string, std::string>;

std::string library_path(std::string_view coordinate) {
    return "libraries/" + maven_path(coordinate);
}

std::string absolute(const ProfileContext& context, const std::string& relative) {
    return core::utf8_of(context.game_dir / core::path_from_utf8(relative));
}

// Needs at least two characters, so a lone "[" or "'" is not taken as an empty bracketed value.
bool enclosed(std::string_view text, char open, char close) {
    return text.size() >= 2 && text.front() == open && text.back() == close;
}

// A data value: a library, a literal or a file inside the installer.
std::string data_value(const std::string& key, const std::string& text, const ProfileContext& context) {
    if (enclosed(text, '[', ']')) return absolute(context, library_path(text.substr(1, text.size() - 2)));
    if (enclosed(text, '\'', '\'')) return text.substr(1, text.size() - 2);
    // Only these three forms count as data: plain text or a {KEY} reference is rejected, not
    // passed through.
    if (!text.empty() && text.front() == '/') {
        const std::string member = text.substr(1);
        // relative_parts is called only for its check. Its ValueError is rethrown with the profile
        // key, and only a member that passes is extracted.
        try {
            core::relative_parts(member);
        } catch (const ValueError&) {
            throw ValueError("Unsafe installer member in " + key + ": " + text);
        }
        return core::utf8_of(context.extract(member));
    }
    throw ValueError("Unsupported install profile value of " + key + ": " + text);
}

Values profile_values(const Json& profile, const ProfileContext& context) {
    Values values;
    if (const Json* data = core::member(profile, "data")) {
        if (!data->is_object()) throw ValueError("Invalid install profile data");
        for (const auto& [key, sides] : data->items()) {
            const Json* client = core::member(sides, "client");
            // Only the client side is read. A key that has only a server value is left out, so an
            // argument that names it later fails as an unknown key.
            if (!client) continue;
            if (!client->is_string()) throw ValueError("Invalid install profile value of " + key);
            values[key] = data_value(key, client->get<std::string>(), context);
        }
    }
    // The built-ins have the last word: a profile does not redefine where the game lies.
    values["SIDE"] = "client";
    values["MINECRAFT_JAR"] = absolute(context, context.minecraft_jar);
    values["MINECRAFT_VERSION"] = context.minecraft_version;
    values["ROOT"] = core::utf8_of(context.game_dir);
    values["INSTALLER"] = core::utf8_of(context.installer);
    values["LIBRARY_DIR"] = absolute(context, "libraries");
    return values;
}

// A processor argument: a library, a literal, or text with {KEY} references.
std::string argument(const std::string& text, const Values& values, const ProfileContext& context) {
    // A whole text in brackets or quotes is one value, and no {KEY} inside it is expanded.
    if (enclosed(text, '[', ']')) return absolute(context, library_path(text.substr(1, text.size() - 2)));
    if (enclosed(text, '\'', '\'')) return text.substr(1, text.size() - 2);
    std::string out;
    std::size_t position = 0;
    while (position < text.size()) {
        std::size_t open = text.find('{', position);
        // An unmatched "{" ends the scan, and the rest from position is appended as it stands, so
        // "a{b" stays "a{b".
        std::size_t close = open == std::string::npos ? open : text.find('}', open);
        if (close == std::string::npos) break;
        out.append(text, position, open - position);
        std::string key = text.substr(open + 1, close - open - 1);
        auto found = values.find(key);
        // An unknown key throws instead of staying in the text. With ROOT=/g, "{ROOT}/mods/x.jar"
        // becomes "/g/mods/x.jar".
        if (found == values.end()) throw ValueError("Unknown install profile key: " + key);
        out += found->second;
        position = close + 1;
    }
    out.append(text, std::min(position, text.size()));
    return out;
}

std::vector<std::string> strings(const Json& processor, std::string_view key) {
    std::vector<std::string> out;
    const Json* list = core::member(processor, key);
    if (!list) return out;
    if (!list->is_array()) throw ValueError("Invalid processor " + std::string(key));
    for (const Json& entry : *list) {
        if (!entry.is_string()) throw ValueError("Invalid processor " + std::string(key));
        out.push_back(entry.get<std::string>());
    }
    return out;
}

bool runs_on_client(const Json& processor) {
    const Json* sides = core::member(processor, "sides");
    // With no sides list the processor runs; with a list, one entry must equal the string
    // "client".
    if (!sides) return true;
    if (!sides->is_array()) throw ValueError("Invalid processor sides");
    for (const Json& side : *sides)
        if (side == "client") return true;
    return false;
}

}  // namespace

std::string game_relative(const fs::path& game_dir, const std::string& path) {
    const fs::path given = core::path_from_utf8(path);
    // lexically_normal folds "a/../b" before the comparison. Under /g, "/g/a/../b" gives "b",
    // while "/g/../h" gives "../h" and is refused. A path on another root gives an empty result
    // and is refused as well.
    const fs::path relative = given.lexically_normal().lexically_relative(game_dir);
    const std::string text = core::utf8_of(relative.generic_u8string());
    if (!given.is_absolute() || relative.empty() || text == "." || text.rfind("..", 0) == 0)
        throw ValueError("Path outside the game directory: " + path);
    core::checked_path(game_dir, text);
    return text;
}

std::vector<ProcessorStep> client_processors(const Json& profile, const ProfileContext& context) {
    // The values are built, and installer members extracted, even when the profile lists no
    // processors.
    const Values values = profile_values(profile, context);
    // The trailing slash keeps a sibling such as "/g2/x" from matching as if it were inside "/g".
    const std::string root = core::utf8_of(context.game_dir) + "/";
    std::vector<ProcessorStep> steps;
    const Json* processors = core::member(profile, "processors");
    if (!processors) return steps;
    if (!processors->is_array()) throw ValueError("Invalid processor list");
    for (const Json& processor : *processors) {
        if (!processor.is_object()) throw ValueError("Invalid processor");
        if (!runs_on_client(processor)) continue;
        ProcessorStep step;
        step.jar = library_path(core::string_or(processor, "jar"));
        step.classpath.push_back(step.jar);
        for (const std::string& coordinate : strings(processor, "classpath"))
            step.classpath.push_back(library_path(coordinate));
        for (const std::string& text : strings(processor, "args")) {
            std::string resolved = argument(text, values, context);
            // A path built on the game directory ("{ROOT}/...") must stay in it.
            if (resolved.rfind(root, 0) == 0 && resolved.size() > root.size())
                game_relative(context.game_dir, resolved);
            step.args.push_back(std::move(resolved));
        }
        if (const Json* outputs = core::member(processor, "outputs")) {
            if (!outputs->is_object()) throw ValueError("Invalid processor outputs");
            for (const auto& [key, value] : outputs->items()) {
                if (!value.is_string()) throw ValueError("Invalid processor output " + key);
                // The digest and the path both go through argument, so either may be a {KEY}. The
                // digest must pass check_sha1, and the path must resolve to an absolute path
                // inside the game directory.
                std::string sha1 = argument(value.get<std::string>(), values, context);
                check_sha1(sha1);
                step.outputs.emplace_back(game_relative(context.game_dir, argument(key, values, context)), sha1);
            }
        }
        steps.push_back(std::move(step));
    }
    return steps;
}

}  // namespace korva::launch
