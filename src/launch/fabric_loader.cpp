/*
 * Installs the loader on top of a game version. When no loader version is given, one is chosen
 * from the metadata service's list. The game version is installed through GameInstaller before the
 * loader's profile is fetched. The profile must name exactly the expected id and parent; its
 * libraries are downloaded, and only then is it written as version metadata and the record of
 * verified files saved.
 */
#include "launch/fabric_loader.h"

#include "core/errors.h"
#include "launch/libraries.h"
#include "launch/version_json.h"

namespace korva::launch {

using core::Json;

namespace {

// Walks the service's list in its own order and returns the first entry marked stable. When none
// is stable, the first entry with any version is used. Entries without a loader or version are
// skipped; a list with no usable version throws NotFoundError.
std::string newest_stable_loader(const GameInstaller& installer, const std::string& game_version) {
    Json list = core::parse_json(
        installer.downloader().fetch_text(std::string(FABRIC_META_URL) + game_version, MAX_FABRIC_METADATA_BYTES));
    if (!list.is_array()) throw ValueError("Invalid Fabric loader list");
    std::string first;
    for (const Json& entry : list) {
        const Json* loader = core::member(entry, "loader");
        std::string version = loader ? core::string_or(*loader, "version") : "";
        if (version.empty()) continue;
        // version is non-empty only when loader is non-null, so this dereference always has a
        // loader.
        if (loader->value("stable", false)) return version;
        if (first.empty()) first = version;
    }
    if (first.empty()) throw NotFoundError("No Fabric loader for Minecraft " + game_version);
    return first;
}

}  // namespace

// Each part is checked alone, and then the joined id, because the id becomes a directory and a
// file name. For example, loader 0.15.0 for game 1.20.1 gives "fabric-loader-0.15.0-1.20.1".
std::string fabric_version_id(std::string_view game_version, std::string_view loader_version) {
    check_version_text(game_version);
    check_version_text(loader_version);
    std::string id = "fabric-loader-" + std::string(loader_version) + "-" + std::string(game_version);
    check_version_id(id);
    return id;
}

std::string install_fabric(GameInstaller& installer, const std::string& game_version, std::string loader_version,
                           const InstallCallbacks& callbacks) {
    // Checked before the game version goes into any URL, including the list fetched when no loader
    // version is given.
    check_version_text(game_version);
    if (loader_version.empty()) loader_version = newest_stable_loader(installer, game_version);
    const std::string id = fabric_version_id(game_version, loader_version);
    // Installing the base version first means the parent named by the profile is in place.
    installer.install_version(game_version, callbacks);

    const std::string url = std::string(FABRIC_META_URL) + game_version + "/" + loader_version + "/profile/json";
    Json profile = core::parse_json(installer.downloader().fetch_text(url, MAX_FABRIC_METADATA_BYTES));
    // A profile for another id or parent, or one without a main class, is refused before any of
    // its libraries is fetched.
    if (!profile.is_object() || core::string_or(profile, "id") != id ||
        core::string_or(profile, "inheritsFrom") != game_version || core::string_or(profile, "mainClass").empty())
        throw ValueError("Fabric profile does not describe " + id);

    // The profile's own libraries; the game version's were installed above.
    std::vector<RemoteFile> files;
    for (Library& library : resolve_libraries(profile, installer.rules())) files.push_back(std::move(library.file));
    if (callbacks.set_status) callbacks.set_status("Проверка библиотек Fabric…");
    installer.downloader().ensure_all(files, callbacks);
    // The profile is written only after its libraries are ensured. save then persists the record
    // of the files verified above.
    installer.write_version(id, core::to_file_text(profile));
    installer.files().save();
    return id;
}

}  // namespace korva::launch
