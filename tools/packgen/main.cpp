// Writes the pack archive of every built-in world that ships one: a "manifest.json" naming the
// world's game version, mod loader and memory as the catalog has them, and the world's
// overrides. The output is the same bytes on every run and machine: members in a fixed order,
// one fixed time stamp, fixed attributes and compression.
//
//   korva-packgen <pack sources> <output folder>

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/catalog.h"
#include "core/file_io.h"
#include "core/json.h"

namespace fs = std::filesystem;
using korva::core::Json;

namespace {

// 2024-01-01 00:00:00 UTC; ZIP times are local, so the tool runs in UTC.
constexpr std::time_t FIXED_TIME = 1704067200;

// Builds a world's manifest from its catalog entry; the loader id joins loader and version with a
// dash, so loader "x" at version "1.0" gives "x-1.0".
Json manifest_of(const korva::app::ServerProfile& server) {
    Json loader = Json::object();
    loader["id"] = server.loader + "-" + server.loader_version;
    loader["primary"] = true;
    Json minecraft = Json::object();
    minecraft["version"] = server.minecraft_version;
    minecraft["modLoaders"] = Json::array({loader});
    minecraft["recommendedRam"] = server.recommended_memory_mb;
    Json manifest = Json::object();
    manifest["minecraft"] = minecraft;
    manifest["manifestType"] = "minecraftModpack";
    manifest["manifestVersion"] = 1;
    manifest["name"] = server.name;
    manifest["version"] = "1.0.0";
    manifest["author"] = "KORVA";
    // The file list is always empty, so the archive relies on its own members alone.
    manifest["files"] = Json::array();
    manifest["overrides"] = "overrides";
    return manifest;
}

std::string read_source(const fs::path& path) {
    std::optional<std::string> bytes = korva::core::read_file(path);
    if (!bytes) throw std::runtime_error("cannot read " + path.string());
    // A file that cannot be read throws, so an unreadable source stops the whole run.
    return std::move(*bytes);
}

// Members as (name, bytes): the manifest, then every file of the overrides tree by name.
std::vector<std::pair<std::string, std::string>> members_of(const korva::app::ServerProfile& server,
                                                            const fs::path& sources) {
    std::vector<std::pair<std::string, std::string>> members;
    // The manifest is always the first member, and it is the only one when the world has no source
    // tree.
    members.emplace_back("manifest.json", manifest_of(server).dump(2) + "\n");
    const fs::path tree = sources / server.id;
    std::vector<std::pair<std::string, std::string>> files;
    if (fs::is_directory(tree))
        for (const auto& entry : fs::recursive_directory_iterator(tree))
            if (entry.is_regular_file())
                files.emplace_back(fs::relative(entry.path(), tree).generic_string(), read_source(entry.path()));
    // Sorting removes the dependence on directory iteration order, which varies between file
    // systems.
    std::sort(files.begin(), files.end());
    members.insert(members.end(), files.begin(), files.end());
    return members;
}

void write_archive(const fs::path& output, const std::vector<std::pair<std::string, std::string>>& members) {
    // ZIP_EXCL refuses an existing file, so any earlier output is removed first.
    fs::remove(output);
    int error = 0;
    zip_t* archive = zip_open(output.string().c_str(), ZIP_CREATE | ZIP_EXCL, &error);
    if (!archive) throw std::runtime_error("cannot create " + output.string());
    for (const auto& [name, bytes] : members) {
        // With freep 0 libzip neither copies nor frees the bytes, and it reads them only when the
        // archive is closed, so members must stay alive until zip_close.
        zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
        const zip_int64_t index = source ? zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            zip_source_free(source);
            zip_discard(archive);
            throw std::runtime_error("cannot add " + name);
        }
        const auto at = static_cast<zip_uint64_t>(index);
        if (zip_set_file_compression(archive, at, ZIP_CM_DEFLATE, 9) != 0 ||
            zip_file_set_mtime(archive, at, FIXED_TIME, 0) != 0 ||
            zip_file_set_external_attributes(archive, at, 0, ZIP_OPSYS_UNIX, 0100644u << 16) != 0) {
            zip_discard(archive);
            throw std::runtime_error("cannot set the attributes of " + name);
        }
    }
    // A failed close leaves the archive open, so it is discarded before throwing.
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        throw std::runtime_error("cannot write " + output.string());
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: korva-packgen <pack sources> <output folder>\n");
        return 2;
    }
#ifdef _WIN32
    _putenv_s("TZ", "UTC0");
    _tzset();
#else
    // Set before any archive is written; with TZ at UTC0 the local time libzip stores equals
    // FIXED_TIME in UTC.
    setenv("TZ", "UTC0", 1);
    tzset();
#endif
    try {
        const fs::path sources = argv[1];
        const fs::path output = argv[2];
        fs::create_directories(output);
        for (const korva::app::Project& project : korva::app::DEFAULT_PROJECTS)
            for (const korva::app::ServerProfile& server : project.servers)
                if (!server.local_pack_path.empty())
                    write_archive(output / server.local_pack_path, members_of(server, sources));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "korva-packgen: %s\n", error.what());
        // Any error stops the run with exit code 1, and archives already written are left in
        // place.
        return 1;
    }
    return 0;
}
