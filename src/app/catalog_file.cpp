// projects.json: reading (with every older form), merging with the built-in catalog, writing.

#include <optional>

#include "app/catalog.h"
#include "core/ascii.h"
#include "core/errors.h"
#include "core/file_io.h"
#include "core/json.h"
#include "core/log.h"

namespace korva::app {

namespace fs = std::filesystem;
using core::Json;

namespace {

// Field access in declaration order, so reading, writing and refreshing share one list.
using StringField = std::string ServerProfile::*;
using NumberField = std::int64_t ServerProfile::*;

// Names one JSON key and points at exactly one ServerProfile member: text for string fields,
// number for the int64 fields, with the other left null.
struct FieldRef {
    const char* name;
    StringField text = nullptr;
    NumberField number = nullptr;
};

// Walked by read_server, server_json and refresh_official, so a ServerProfile member missing here
// is never read from or written to projects.json. Four entries are numbers and the rest are
// strings.
constexpr FieldRef FIELDS[] = {
    {"id", &ServerProfile::id},
    {"name", &ServerProfile::name},
    {"address", &ServerProfile::address},
    {"manifest_url", &ServerProfile::manifest_url},
    {"minecraft_version", &ServerProfile::minecraft_version},
    {"loader", &ServerProfile::loader},
    {"loader_version", &ServerProfile::loader_version},
    {"news_url", &ServerProfile::news_url},
    {"management_type", &ServerProfile::management_type},
    {"working_directory", &ServerProfile::working_directory},
    {"java_path", &ServerProfile::java_path},
    {"server_jar", &ServerProfile::server_jar},
    {"min_memory_mb", nullptr, &ServerProfile::min_memory_mb},
    {"max_memory_mb", nullptr, &ServerProfile::max_memory_mb},
    {"additional_arguments", &ServerProfile::additional_arguments},
    {"pack_id", &ServerProfile::pack_id},
    {"local_pack_path", &ServerProfile::local_pack_path},
    {"recommended_memory_mb", nullptr, &ServerProfile::recommended_memory_mb},
    {"artwork", &ServerProfile::artwork},
    {"panel_url", &ServerProfile::panel_url},
    {"panel_server_id", &ServerProfile::panel_server_id},
    {"credential_key", &ServerProfile::credential_key},
    {"instance_id", &ServerProfile::instance_id},
    {"visibility", &ServerProfile::visibility},
    {"java_major", nullptr, &ServerProfile::java_major},
};

// Fields that a release owns for its built-in worlds: refreshed from the built-in catalog on
// every load. The rest belong to the stored catalog.
constexpr const char* OFFICIAL_FIELDS[] = {
    "name",      "address",         "manifest_url",          "minecraft_version", "loader",     "loader_version",
    "pack_id",   "local_pack_path", "recommended_memory_mb", "min_memory_mb",     "artwork",    "management_type",
    "panel_url", "panel_server_id", "credential_key",        "instance_id",       "visibility",
};

// The management fields that older catalogs kept in a nested "management" object.
constexpr std::pair<const char*, const char*> MANAGEMENT_FIELDS[] = {
    {"management_type", "type"},
    {"working_directory", "working_directory"},
    {"java_path", "java_path"},
    {"server_jar", "server_jar"},
    {"min_memory_mb", "min_memory_mb"},
    {"max_memory_mb", "max_memory_mb"},
    {"additional_arguments", "additional_arguments"},
};

// Marks a file whose structure is wrong; because it is a ValueError, read_catalog_file catches it
// along with parse errors.
class CatalogFormatError : public ValueError {
public:
    using ValueError::ValueError;
};

// Looks up a field in the current form first, then in older forms. address falls back to a
// top-level server key, and management fields fall back to the nested management object, where
// management_type is stored as type. A null anywhere counts as absent, so the ServerProfile
// default stays. Example: {"management":{"type":"local"}} yields management_type local.
const Json* stored_value(const Json& object, const char* name) {
    if (const Json* value = core::member(object, name); value && !value->is_null()) return value;
    if (std::string_view(name) == "address") return stored_value(object, "server");
    for (auto [field, nested] : MANAGEMENT_FIELDS) {
        if (std::string_view(field) != name) continue;
        if (const Json* management = core::member(object, "management"); management && management->is_object()) {
            const Json* value = core::member(*management, nested);
            if (value && !value->is_null()) return value;
        }
    }
    return nullptr;
}

// Starts from the defaults with id and name set to the fallback, such as server-2, so an entry
// without them still gets an id that is distinct within its project.
ServerProfile read_server(const Json& object, const std::string& fallback_id) {
    if (!object.is_object()) throw CatalogFormatError("server entry is not an object");
    ServerProfile server;
    server.id = fallback_id;
    server.name = fallback_id;
    for (const FieldRef& field : FIELDS) {
        const Json* value = stored_value(object, field.name);
        if (!value) continue;
        if (field.number) {
            try {
                server.*field.number = core::whole_number(*value);
            } catch (const ValueError& e) {
                // Rewraps a bad number with its key, giving a message that starts with
                // min_memory_mb: followed by the inner error.
                throw CatalogFormatError(std::string(field.name) + ": " + e.what());
            }
        } else {
            server.*field.text = core::text_form(*value);
        }
    }
    // Lowercased after reading, so a stored Fabric becomes fabric and refresh_official compares
    // the same spelling as the built-in entries.
    server.loader = core::ascii_lower(server.loader);
    return server;
}

// A missing or null projects list yields no projects, which load replaces with the built-in
// catalog; any other wrong shape throws.
std::vector<Project> read_projects(const Json& document) {
    if (!document.is_object()) throw CatalogFormatError("top level is not an object");
    std::vector<Project> projects;
    const Json* list = core::member(document, "projects");
    if (!list || list->is_null()) return projects;
    if (!list->is_array()) throw CatalogFormatError("projects is not a list");
    for (const Json& entry : *list) {
        if (!entry.is_object()) throw CatalogFormatError("project entry is not an object");
        const Json* id = core::member(entry, "id");
        const Json* name = core::member(entry, "name");
        if (!id || !name) throw CatalogFormatError("project without id or name");
        const Json* servers = core::member(entry, "servers");
        // Older files described a world directly as a project entry with no servers list; such an
        // entry is read as its own single server, taking its id and name as well.
        Json single = Json::array({entry});
        if (!servers || servers->is_null()) servers = &single;
        if (!servers->is_array()) throw CatalogFormatError("servers is not a list");
        Project project{core::text_form(*id), core::text_form(*name), {}};
        int position = 0;
        for (const Json& server : *servers)
            project.servers.push_back(read_server(server, "server-" + std::to_string(++position)));
        // A project whose servers list is empty is dropped, so a later save leaves it out.
        if (!project.servers.empty()) projects.push_back(std::move(project));
    }
    return projects;
}

// Writes every field, empty strings and defaults included, always in the current flat form.
Json server_json(const ServerProfile& server) {
    Json object = Json::object();
    for (const FieldRef& field : FIELDS) {
        if (field.number)
            object[field.name] = server.*field.number;
        else
            object[field.name] = server.*field.text;
    }
    return object;
}

// For each official name, finds its FIELDS entry and copies the built-in value over a differing
// one. Example: a stored loader_version 21.1.200 against 21.1.248 is overwritten and true is
// answered. Fields not listed, such as max_memory_mb or java_path, keep the stored value.
bool refresh_official(ServerProfile& server, const ServerProfile& official) {
    bool changed = false;
    for (const char* name : OFFICIAL_FIELDS) {
        for (const FieldRef& field : FIELDS) {
            if (std::string_view(field.name) != name) continue;
            if (field.number && server.*field.number != official.*field.number) {
                server.*field.number = official.*field.number;
                changed = true;
            } else if (field.text && server.*field.text != official.*field.text) {
                server.*field.text = official.*field.text;
                changed = true;
            }
        }
    }
    return changed;
}

// The pointer refers into DEFAULT_PROJECTS, which lives for the whole program.
const Project* built_in_project(const std::string& id) {
    for (const Project& project : DEFAULT_PROJECTS)
        if (project.id == id) return &project;
    return nullptr;
}

// Adds missing built-in worlds to built-in projects and refreshes the official fields of the
// built-in worlds; answers whether anything changed.
bool merge_built_in(std::vector<Project>& projects) {
    bool changed = false;
    for (Project& project : projects) {
        const Project* official = built_in_project(project.id);
        if (!official) continue;
        // Missing built-in worlds are appended after the stored ones; a built-in project that is
        // absent from the file is not added back.
        for (const ServerProfile& built_in : official->servers) {
            bool present = false;
            for (const ServerProfile& server : project.servers) present = present || server.id == built_in.id;
            if (!present) {
                project.servers.push_back(built_in);
                changed = true;
            }
        }
        // refresh_official stands before the ||, so it runs for every match even once changed is
        // true; stored duplicates of one id are each refreshed.
        for (ServerProfile& server : project.servers) {
            for (const ServerProfile& built_in : official->servers)
                if (server.id == built_in.id) changed = refresh_official(server, built_in) || changed;
        }
    }
    return changed;
}

// Answers nullopt when the file is absent or when reading, parsing or the structure check fails.
// Failures are logged, not thrown, so load falls back to the built-in catalog.
std::optional<std::vector<Project>> read_catalog_file(const fs::path& path) {
    try {
        std::optional<std::string> text = core::read_file(path);
        if (!text) return std::nullopt;
        return read_projects(core::parse_json(*text));
    } catch (const std::exception& e) {
        core::log_line("catalog " + path.string() + " is unreadable, the built-in catalog is used: " + e.what());
        return std::nullopt;
    }
}

}  // namespace

ProjectCatalog::ProjectCatalog(fs::path path) : path_(std::move(path)) {}

std::vector<Project> ProjectCatalog::load() const {
    std::error_code ec;
    // symlink_status counts a dangling symlink as present, so only a path with nothing there is
    // seeded with the built-in catalog.
    if (!fs::exists(fs::symlink_status(path_, ec))) save(DEFAULT_PROJECTS);

    std::vector<Project> projects = read_catalog_file(path_).value_or(std::vector<Project>{});
    // Example: a damaged file gives the defaults here, merge_built_in finds nothing to change, and
    // the file is not overwritten. A file holding an empty projects list behaves the same way on
    // every load.
    if (projects.empty()) projects = DEFAULT_PROJECTS;
    // Saves only on change, so a load that changes nothing leaves the file untouched.
    if (merge_built_in(projects)) save(projects);

    // An id that cannot be a directory name would let a world's game directory escape
    // instances/; such worlds stay in the file but are not offered.
    std::vector<Project> offered;
    for (const Project& project : projects) {
        Project kept{project.id, project.name, {}};
        for (const ServerProfile& server : project.servers) {
            if (has_safe_directory_ids(project, server))
                kept.servers.push_back(server);
            else
                core::log_line("catalog world \"" + server.id + "\" of project \"" + project.id +
                               "\" is refused: its ids cannot be directory names");
        }
        // Projects left with no offered world are omitted, so the result may be empty.
        if (!kept.servers.empty()) offered.push_back(std::move(kept));
    }
    return offered;
}

void ProjectCatalog::save(const std::vector<Project>& projects) const {
    Json document = Json::object();
    document["format"] = CATALOG_FORMAT;
    Json list = Json::array();
    for (const Project& project : projects) {
        Json servers = Json::array();
        for (const ServerProfile& server : project.servers) servers.push_back(server_json(server));
        list.push_back(Json{{"id", project.id}, {"name", project.name}, {"servers", std::move(servers)}});
    }
    document["projects"] = std::move(list);
    // Each save writes older forms in the current layout: the nested management object, the server
    // key and world-as-project entries.
    core::write_file_atomically(path_, core::to_file_text(document), ".", ".part");
}

}  // namespace korva::app
