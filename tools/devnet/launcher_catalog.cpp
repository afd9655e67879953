/*
 * Sets java_major for chosen built-in worlds in the launcher's projects.json. set_world_java first
 * lets the launcher's own ProjectCatalog load the file, then reads the file again as plain JSON.
 * It changes only matching server entries inside built-in projects and checks that every requested
 * world was found. The file is written back only when some value actually changed.
 */
#include "devnet/launcher_catalog.h"

#include <algorithm>
#include <optional>
#include <set>
#include <stdexcept>

#include "app/catalog.h"
#include "core/file_io.h"
#include "core/json.h"

namespace korva::devnet {

namespace fs = std::filesystem;
using core::Json;

namespace {

// Only a project whose string id matches a built-in project counts, so other projects are skipped
// even when they hold a world with the same id.
bool built_in_project(const Json& project) {
    const Json* id = core::member(project, "id");
    return id && id->is_string() &&
           std::any_of(app::DEFAULT_PROJECTS.begin(), app::DEFAULT_PROJECTS.end(),
                       [&](const app::Project& p) { return p.id == id->get<std::string>(); });
}

}  // namespace

bool set_world_java(const fs::path& projects_file, const std::vector<std::string>& world_ids, int java_major) {
    // Loading through ProjectCatalog first lets it create or complete the file, so the JSON read
    // below contains the built-in worlds.
    app::ProjectCatalog(projects_file).load();
    const std::string where = projects_file.string();
    Json document;
    try {
        std::optional<std::string> text = core::read_file(projects_file);
        if (!text) throw std::runtime_error("missing");
        document = core::parse_json(*text);
    } catch (const std::exception& e) {
        throw std::runtime_error("the launcher's catalog " + where + " is unreadable, left as it is: " + e.what());
    }

    std::set<std::string> found;
    bool changed = false;
    const Json* projects = document.is_object() ? core::member(document, "projects") : nullptr;
    if (projects && projects->is_array()) {
        for (Json& project : document["projects"]) {
            if (!project.is_object() || !built_in_project(project)) continue;
            if (!project.contains("servers") || !project["servers"].is_array()) continue;
            for (Json& server : project["servers"]) {
                const Json* id = server.is_object() ? core::member(server, "id") : nullptr;
                if (!id || !id->is_string()) continue;
                const std::string name = id->get<std::string>();
                if (std::find(world_ids.begin(), world_ids.end(), name) == world_ids.end()) continue;
                found.insert(name);
                // A world that already has the wanted value counts as found but does not mark the
                // file as changed.
                if (core::member(server, "java_major") && server["java_major"] == java_major) continue;
                server["java_major"] = java_major;
                changed = true;
            }
        }
    }
    // This check comes after the walk and before any write, so a missing world leaves the file
    // untouched even when other worlds matched.
    for (const std::string& id : world_ids)
        if (!found.count(id))
            throw std::runtime_error("the launcher's catalog " + where + " has no built-in world " + id +
                                     ", left as it is");
    if (changed) core::write_file_atomically(projects_file, core::to_file_text(document), ".", ".part");
    return changed;
}

}  // namespace korva::devnet
