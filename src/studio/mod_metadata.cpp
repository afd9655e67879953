/*
 * Builds one ModMetadata record from the descriptors a mod JAR carries. mod_metadata opens the
 * archive and sets nested when a META-INF/jarjar/metadata.json member exists. It then reads
 * fabric.mod.json, followed by each TOML descriptor in TOML_DESCRIPTORS order. Every descriptor
 * found adds its loader and merges its ids and requirements into the same record, so a JAR with
 * several descriptors gets their union. Parse failures go through malformed_descriptor, and size
 * refusals come from read_descriptor.
 */
#include "studio/mod_metadata.h"

#include <toml++/toml.h>

#include <optional>
#include <string_view>

#include "core/json.h"
#include "core/nesting_depth.h"
#include "core/zip_member.h"
#include "studio/jar_descriptor.h"

namespace korva::studio {
namespace {

std::string fabric_side(const core::Json& descriptor) {
    // A missing environment defaults to "*", which maps to "both". Any value other than "client",
    // "server" or "*" (for example "CLIENT") gives "unknown".
    const std::string environment = core::string_or(descriptor, "environment", "*");
    if (environment == "client" || environment == "server") return environment;
    return environment == "*" ? "both" : "unknown";
}

void read_fabric(std::string_view text, const std::string& jar_name, ModMetadata& metadata) {
    const std::optional<core::Json> descriptor = core::try_parse_json(text);
    // Text that try_parse_json rejects, or any JSON that is not an object, is malformed.
    if (!descriptor || !descriptor->is_object()) malformed_descriptor(jar_name);
    const core::Json* id = core::member(*descriptor, "id");
    // A string id is the only required field. provides, depends and jars are read only when they
    // have the expected type and are skipped otherwise.
    if (!id || !id->is_string()) malformed_descriptor(jar_name);
    metadata.ids.insert(id->get<std::string>());
    if (const core::Json* provides = core::member(*descriptor, "provides"); provides && provides->is_array())
        for (const core::Json& other : *provides)
            if (other.is_string()) metadata.ids.insert(other.get<std::string>());
    if (const core::Json* depends = core::member(*descriptor, "depends"); depends && depends->is_object())
        for (const auto& [key, value] : depends->items()) metadata.required.insert(key);
    // An empty jars array leaves nested as it was. This code only ever sets nested to true, so a
    // value already set from the jarjar member is never cleared.
    if (const core::Json* jars = core::member(*descriptor, "jars"); jars && jars->is_array() && !jars->empty())
        metadata.nested = true;
    // Only the Fabric path sets side, so a JAR with only TOML descriptors keeps "unknown".
    metadata.side = fabric_side(*descriptor);
}

bool required_dependency(const toml::table& dependency) {
    // A missing or wrongly typed key yields an empty optional, which compares unequal. Such a
    // dependency therefore counts as optional, not required.
    return dependency["mandatory"].value<bool>() == true || dependency["type"].value<std::string>() == "required";
}

void read_toml(std::string_view text, const std::string& jar_name, ModMetadata& metadata) {
    // Depth is checked on the raw text before parsing, so deeply nested input never reaches the
    // TOML parser.
    if (core::nests_deeper_than(text, core::MAX_JSON_DEPTH, core::TextSyntax::toml)) malformed_descriptor(jar_name);
    toml::table descriptor;
    try {
        descriptor = toml::parse(text);
    } catch (const toml::parse_error&) {
        // The parser's exception becomes the malformed-descriptor error naming this JAR.
        malformed_descriptor(jar_name);
    }
    // Unlike Fabric, no modId is required here. Entries without a string modId are skipped, so a
    // descriptor with none adds only its loader.
    if (const toml::array* mods = descriptor["mods"].as_array())
        for (const toml::node& mod : *mods)
            if (const toml::table* table = mod.as_table())
                if (std::optional<std::string> id = (*table)["modId"].value<std::string>()) metadata.ids.insert(*id);
    // Each key of the dependencies table holds an array of dependency tables. The key itself is
    // not compared with the declared ids.
    if (const toml::table* dependencies = descriptor["dependencies"].as_table())
        for (const auto& [owner, list] : *dependencies)
            if (const toml::array* entries = list.as_array())
                for (const toml::node& entry : *entries)
                    if (const toml::table* dependency = entry.as_table();
                        dependency && required_dependency(*dependency))
                        if (std::optional<std::string> id = (*dependency)["modId"].value<std::string>())
                            metadata.required.insert(*id);
}

struct TomlDescriptor {
    const char* member;
    const char* loader;
};
// The NeoForge descriptor is read before the Forge one. Both may be present, and each one found
// adds its own loader name.
constexpr TomlDescriptor TOML_DESCRIPTORS[] = {{"META-INF/neoforge.mods.toml", "neoforge"},
                                               {"META-INF/mods.toml", "forge"}};

}  // namespace

ModMetadata mod_metadata(const std::filesystem::path& path) {
    ModMetadata metadata;
    const core::ZipArchive archive = core::try_open_zip(path);
    // A file that does not open as a ZIP yields the default record: no ids, no loaders, and side
    // "unknown".
    if (!archive) return metadata;
    const std::string jar_name = path.filename().string();
    // This is set before read_fabric runs, so a Fabric jars array can only add to it.
    metadata.nested = has_member(archive.get(), "META-INF/jarjar/metadata.json");
    if (const auto text = read_descriptor(archive.get(), "fabric.mod.json", jar_name)) {
        metadata.loaders.insert("fabric");
        read_fabric(*text, jar_name, metadata);
    }
    for (const TomlDescriptor& kind : TOML_DESCRIPTORS) {
        if (const auto text = read_descriptor(archive.get(), kind.member, jar_name)) {
            metadata.loaders.insert(kind.loader);
            read_toml(*text, jar_name, metadata);
        }
    }
    return metadata;
}

}  // namespace korva::studio
