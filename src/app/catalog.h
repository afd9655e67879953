#pragma once
// The catalog of the network's worlds: records, the built-in catalog, projects.json and the
// game-directory rule.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace korva::app {

struct ServerProfile {
    std::string id;
    std::string name;
    std::string address;
    std::string manifest_url;
    std::string minecraft_version = "1.21.1";
    std::string loader = "vanilla";
    std::string loader_version;
    std::string news_url;
    std::string management_type = "local";
    std::string working_directory;
    std::string java_path;
    std::string server_jar = "server.jar";
    std::int64_t min_memory_mb = 2048;
    std::int64_t max_memory_mb = 4096;
    std::string additional_arguments;
    std::string pack_id;
    std::string local_pack_path;
    std::int64_t recommended_memory_mb = 4096;
    std::string artwork;
    std::string panel_url;
    std::string panel_server_id;
    std::string credential_key;
    std::string instance_id;
    std::string visibility = "public";
    std::int64_t java_major = 0;

    bool operator==(const ServerProfile&) const = default;
};

struct Project {
    std::string id;
    std::string name;
    std::vector<ServerProfile> servers;

    bool operator==(const Project&) const = default;
};

// The built-in catalog, in order.
extern const std::vector<Project> DEFAULT_PROJECTS;

inline constexpr std::int64_t RIVETHOLM_MIN_MEMORY_MB = 4096;
inline constexpr int CATALOG_FORMAT = 2;

// The ids of every built-in world, in catalog order.
std::vector<std::string> official_world_ids();

// 4096 for the main world of the main pack, otherwise 0 (no minimum).
std::int64_t required_world_memory_mb(const ServerProfile& server);

class ProjectCatalog {
public:
    explicit ProjectCatalog(std::filesystem::path path);

    // Reads projects.json (written from the built-in catalog first when missing), adds missing
    // built-in worlds, refreshes the official fields of built-in worlds and saves when anything
    // changed. A damaged file yields the built-in catalog for this run and is left as it is.
    // Worlds whose ids cannot be directory names are kept in the file but not offered.
    std::vector<Project> load() const;

    // Writes the whole catalog atomically.
    void save(const std::vector<Project>& projects) const;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Whether a world's ids are usable as directory names under instances/.
bool has_safe_directory_ids(const Project& project, const ServerProfile& server);

// The game directory of a world under the storage root: instances/<instance_id>, else
// instances/<project id>/<server id> of the first project holding the world, else
// instances/default/<server id>. Throws ValueError when an id is not one safe path component.
std::filesystem::path instance_dir_for(const std::filesystem::path& storage_root, const std::vector<Project>& projects,
                                       const ServerProfile& server);

// Moves an older installation at instances/korvamc/<world id> to instances/<instance_id> when
// the world has an instance id and only the older directory exists. Safe to call from several
// threads at once; throws FileSystemError when the move fails.
void move_older_installation(const std::filesystem::path& storage_root, const ServerProfile& server);

// As instance_dir_for, but first moves an older installation (move_older_installation).
std::filesystem::path instance_dir(const std::filesystem::path& storage_root, const std::vector<Project>& projects,
                                   const ServerProfile& server);

}  // namespace korva::app
