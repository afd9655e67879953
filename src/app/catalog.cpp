/*
 * Builds the built-in world catalog and maps each world to its game directory under a storage
 * root. build_default_projects fills DEFAULT_PROJECTS once at static initialization, and
 * official_world_ids reads it. instance_dir_for picks a directory from the world's ids, checking
 * each id it uses through require_component. move_older_installation moves a legacy directory to
 * that place. instance_dir runs the two in that order, so an unsafe id throws before anything is
 * moved.
 */
#include "app/catalog.h"

#include <mutex>
#include <system_error>

#include "app/deployment.h"
#include "core/errors.h"
#include "core/relative_path.h"

namespace korva::app {

namespace fs = std::filesystem;

namespace {

std::string https(std::string_view host, std::string_view path) {
    return "https://" + std::string(host) + std::string(path);
}

// A world that leaves a field unset keeps the ServerProfile default; for example, building's
// min_memory_mb stays 2048 while main sets 4096.
std::vector<Project> build_default_projects() {
    ServerProfile main;
    main.id = "main";
    main.name = "RIVETHOLM • NeoForge";
    main.address = std::string(deployment::MAIN_WORLD_SERVER);
    main.manifest_url = https(deployment::PUBLIC_SITE_HOST, "/api/launcher/modpacks/rivetholm");
    main.loader = "neoforge";
    main.loader_version = "21.1.248";
    main.pack_id = "korva-main";
    main.min_memory_mb = 4096;
    main.recommended_memory_mb = 6144;
    main.artwork = "rivetholm-world-art.png";
    main.management_type = "pterodactyl";
    main.panel_url = std::string(deployment::PANEL_URL);
    main.panel_server_id = std::string(deployment::PANEL_SERVER_ID);
    main.credential_key = "korvamc/main/tallow";
    main.instance_id = "rivetholm";
    main.visibility = "internal";

    ServerProfile building;
    building.id = "building";
    building.name = "STONEMER • Fabric";
    building.address = std::string(deployment::BUILDING_WORLD_SERVER);
    building.manifest_url = https(deployment::PRIMARY_SERVICE_HOST, "/api/launcher/modpacks/building");
    building.loader = "fabric";
    building.loader_version = "0.19.3";
    building.pack_id = "korva-builder";
    building.recommended_memory_mb = 3072;
    building.artwork = "stonemer-world-art.png";

    // Builds a world from positional arguments. pack becomes pack_id with a korva- prefix, so
    // "tech" gives "korva-tech". art is stored as local_pack_path, not as artwork, which each
    // caller sets afterwards.
    auto packed = [](std::string id, std::string name, std::string version, std::string loader,
                     std::string loader_version, std::string pack, std::int64_t recommended, std::string art,
                     std::string instance) {
        ServerProfile s;
        s.id = std::move(id);
        s.name = std::move(name);
        s.minecraft_version = std::move(version);
        s.loader = std::move(loader);
        s.loader_version = std::move(loader_version);
        s.pack_id = "korva-" + pack;
        s.local_pack_path = std::move(art);
        s.recommended_memory_mb = recommended;
        s.instance_id = std::move(instance);
        return s;
    };
    ServerProfile mossglen = packed("mossglen", "MOSSGLEN • Vanilla+", "1.21.11", "fabric", "0.19.3", "mossglen", 4096,
                                    "mossglen-fabric-pack.zip", "mossglen");
    mossglen.artwork = "mossglen-world-art.png";
    ServerProfile duskmoore = packed("duskmoore", "DUSKMOORE • RPG", "1.21.1", "fabric", "0.19.3", "duskmoore", 6016,
                                     "duskmoore-fabric-pack.zip", "duskmoore");
    duskmoore.artwork = "duskmoore-world-art.png";
    ServerProfile tech = packed("tech", "CINDERAX • NeoForge", "1.21.1", "neoforge", "21.1.248", "tech", 8192,
                                "korva-tech-neoforge-pack.zip", "korva-tech");
    tech.artwork = "cinderax-world-art.png";

    // One project, korvamc; its world order here is the order official_world_ids reports: main,
    // building, mossglen, duskmoore, tech.
    return {Project{"korvamc", "KorvaMC", {main, building, mossglen, duskmoore, tech}}};
}

void require_component(const std::string& value, const char* what) {
    if (!core::is_safe_component(value))
        throw ValueError(std::string("World ") + what + " \"" + value + "\" cannot be used as a directory name");
}

}  // namespace

const std::vector<Project> DEFAULT_PROJECTS = build_default_projects();

std::vector<std::string> official_world_ids() {
    std::vector<std::string> ids;
    for (const Project& project : DEFAULT_PROJECTS)
        for (const ServerProfile& server : project.servers) ids.push_back(server.id);
    return ids;
}

std::int64_t required_world_memory_mb(const ServerProfile& server) {
    // Both the id and the pack must match, so a stored world with id main whose pack_id was
    // changed gets no minimum.
    return server.id == "main" && server.pack_id == "korva-main" ? RIVETHOLM_MIN_MEMORY_MB : 0;
}

// Checks the same ids that instance_dir_for and move_older_installation validate: the server id
// always, then the instance id when one is set, otherwise the project id.
bool has_safe_directory_ids(const Project& project, const ServerProfile& server) {
    if (!core::is_safe_component(server.id)) return false;
    if (!server.instance_id.empty()) return core::is_safe_component(server.instance_id);
    return core::is_safe_component(project.id);
}

fs::path instance_dir_for(const fs::path& storage_root, const std::vector<Project>& projects,
                          const ServerProfile& server) {
    fs::path instances = storage_root / "instances";
    if (!server.instance_id.empty()) {
        require_component(server.instance_id, "instance id");
        return instances / server.instance_id;
    }
    require_component(server.id, "id");
    for (const Project& project : projects) {
        for (const ServerProfile& candidate : project.servers) {
            // Matches on equality of every field, so a world copy that differs from the listed
            // entry in any field is not found and falls through to instances/default.
            if (candidate == server) {
                require_component(project.id, "project id");
                return instances / project.id / server.id;
            }
        }
    }
    // Example: with storage root /s, no instance id and server id x in no listed project, the
    // result is /s/instances/default/x; the project id is checked only when a match is found.
    return instances / "default" / server.id;
}

void move_older_installation(const fs::path& storage_root, const ServerProfile& server) {
    if (server.instance_id.empty()) return;
    require_component(server.instance_id, "instance id");
    require_component(server.id, "id");
    const fs::path dir = storage_root / "instances" / server.instance_id;
    // Example: instance id rivetholm and world id main move /s/instances/korvamc/main to
    // /s/instances/rivetholm.
    const fs::path older = storage_root / "instances" / "korvamc" / server.id;
    // The selection's footer and the launch and repair workers all settle this before they touch
    // the directory, one at a time: whoever comes second finds the move done.
    static std::mutex moving;
    std::lock_guard lock(moving);
    std::error_code ec;
    // Nothing is done when the target exists in any form, a symlink included, or when the older
    // path is not a real directory; symlink_status keeps links from being followed.
    if (fs::exists(fs::symlink_status(dir, ec)) || !fs::is_directory(fs::symlink_status(older, ec))) return;
    fs::create_directories(dir.parent_path(), ec);
    // The rename runs only when creating the parent succeeded, because ec otherwise holds that
    // failure.
    if (!ec) fs::rename(older, dir, ec);
    // Another launcher process may have moved it first.
    std::error_code probe;
    if (ec && fs::is_directory(fs::symlink_status(dir, probe)) && !fs::exists(fs::symlink_status(older, probe))) return;
    if (ec)
        throw FileSystemError(ec.value(),
                              "Cannot move " + older.string() + " to " + dir.string() + ": " + ec.message());
}

// Resolving first makes an unsafe instance id or world id throw before any directory is moved.
// When an instance id is set, move_older_installation also checks the world id, which
// instance_dir_for does not.
fs::path instance_dir(const fs::path& storage_root, const std::vector<Project>& projects, const ServerProfile& server) {
    fs::path dir = instance_dir_for(storage_root, projects, server);
    move_older_installation(storage_root, server);
    return dir;
}

}  // namespace korva::app
