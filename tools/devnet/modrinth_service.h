#pragma once
// A small Modrinth of the stand-in's own, under Modrinth's host names: a handful of synthetic
// mods (JARs built at start, each with its fabric.mod.json or neoforge.mods.toml), some with
// required and optional dependencies, one only for an older game and one for NeoForge only.
// The API host answers search with facets, a project's versions filtered by game version and
// loader (newest first) and single versions, in the shapes of Modrinth's API version 2; the CDN
// host serves the files. Publishing an update adds a newer version of the minimap, so the
// launcher finds something to update.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/json.h"
#include "support/tls_bench.h"

namespace korva::devnet {

inline constexpr const char* MODRINTH_API_HOST = "api.modrinth.com";
inline constexpr const char* MODRINTH_CDN_HOST = "cdn.modrinth.com";

class ModrinthService {
public:
    ModrinthService(test::TlsHost& api, test::TlsHost& cdn);

    // Adds the next version of the minimap (1.1.0, 1.2.0, ...) and answers its version number.
    std::string publish_update();

    // The version objects of a project as the API answers them, newest first.
    std::vector<core::Json> versions_of(const std::string& project_id) const;

private:
    struct Project {
        core::Json hit;                    // the search hit, without its derived lists
        std::vector<core::Json> versions;  // oldest first
    };

    core::Json add_version(Project& project, const std::string& number, std::vector<std::string> game_versions,
                           std::vector<std::string> loaders, core::Json dependencies);
    Project& project(const std::string& id_or_slug);
    const Project* find(const std::string& id_or_slug) const;
    core::Json search(const std::string& query, std::int64_t limit, const core::Json& facets) const;
    void serve();

    test::TlsHost& api_;
    test::TlsHost& cdn_;
    mutable std::mutex mutex_;
    std::vector<Project> projects_;
    std::map<std::string, std::shared_ptr<const std::string>> files_;  // CDN path -> JAR
    int minimap_minor_ = 0;
    int published_ = 0;  // versions so far: their dates and ids follow from it
};

}  // namespace korva::devnet
