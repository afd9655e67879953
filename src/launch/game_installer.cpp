/*
 * Installs a game version together with the versions it inherits from. install_version makes sure
 * the game directory exists, runs install_chain, and saves the record of verified files after both
 * success and failure. install_chain either uses a version's installed metadata or fetches it
 * through the version manifest, installs the parent first, and passes the merged metadata to
 * install_files. install_files ensures the client jar, libraries, logging configuration and asset
 * index, then the assets. Fetched metadata is written last.
 */
#include "launch/game_installer.h"

#include "core/errors.h"
#include "core/path_policy.h"
#include "core/pinned_directory.h"
#include "core/relative_path.h"
#include "launch/assets.h"
#include "launch/game_files.h"
#include "launch/libraries.h"
#include "launch/version_json.h"
#include "launch/version_manifest.h"

namespace korva::launch {

namespace fs = std::filesystem;
using core::Json;

namespace {

// A missing url or sha1 becomes an empty string and is refused by the checks below. The size stays
// -1 unless it is an integer.
RemoteFile listed(const Json& download, std::string path) {
    RemoteFile file{core::string_or(download, "url"), std::move(path), core::string_or(download, "sha1"), -1};
    if (const Json* size = core::member(download, "size"); size && size->is_number_integer())
        file.size = size->get<std::int64_t>();
    check_game_url(file.url);
    check_sha1(file.sha1);
    return file;
}

}  // namespace

std::string client_jar_path(const Json& merged) {
    // The jar name defaults to the version id and is checked as a version id, since it names both
    // a directory and a file: 1.20.1 gives versions/1.20.1/1.20.1.jar.
    std::string jar = core::string_or(merged, "jar", core::string_or(merged, "id"));
    check_version_id(jar);
    return "versions/" + jar + "/" + jar + ".jar";
}

std::optional<RemoteFile> client_jar_file(const Json& merged) {
    const Json* downloads = core::member(merged, "downloads");
    const Json* client = downloads ? core::member(*downloads, "client") : nullptr;
    if (!client) return std::nullopt;
    return listed(*client, client_jar_path(merged));
}

std::optional<RemoteFile> logging_file(const Json& merged) {
    const Json* logging = core::member(merged, "logging");
    const Json* client = logging ? core::member(*logging, "client") : nullptr;
    const Json* file = client ? core::member(*client, "file") : nullptr;
    if (!file) return std::nullopt;
    std::string id = core::string_or(*file, "id");
    // The id becomes a file name under assets/log_configs, so it must be one safe component.
    if (!core::is_safe_component(id)) throw ValueError("Invalid logging configuration id: " + id);
    return listed(*file, "assets/log_configs/" + id);
}

std::vector<RemoteFile> version_files(const Json& merged, const RuleContext& rules) {
    std::vector<RemoteFile> files;
    // Order: the client jar, then the libraries, then the logging configuration; whatever the
    // metadata lacks is left out.
    if (std::optional<RemoteFile> client = client_jar_file(merged)) files.push_back(std::move(*client));
    for (Library& library : resolve_libraries(merged, rules)) files.push_back(std::move(library.file));
    if (std::optional<RemoteFile> logging = logging_file(merged)) files.push_back(std::move(*logging));
    return files;
}

GameInstaller::GameInstaller(fs::path game_dir, core::TransportOptions transport, int download_workers)
    : game_dir_(std::move(game_dir)),
      rules_(current_rule_context()),
      files_(game_dir_),
      downloader_(files_, std::move(transport), download_workers) {}

Json GameInstaller::install_version(const std::string& id, const InstallCallbacks& callbacks) {
    // A temporary built only for its effect: it creates the game directory when missing and is
    // dropped at once.
    core::PinnedDirectory(game_dir_, true);
    Json version;
    try {
        version = install_chain(id, callbacks, 0);
    } catch (...) {
        // What was verified or fetched before the failure is kept on record for the next attempt;
        // the failure itself is what the caller must hear about.
        try {
            files_.save();
        } catch (...) {
        }
        throw;
    }
    files_.save();
    return version;
}

void GameInstaller::write_version(const std::string& id, std::string_view bytes) {
    write_game_file(core::checked_path(game_dir_, version_json_path(id)), bytes);
}

Json GameInstaller::install_chain(const std::string& id, const InstallCallbacks& callbacks, int depth) {
    check_version_id(id);
    // depth counts inheritance steps from the requested version. Reaching MAX_INHERITANCE_DEPTH
    // ends a chain that loops or runs too long.
    if (depth == MAX_INHERITANCE_DEPTH) throw ValueError("Version inheritance is too deep: " + id);
    if (std::optional<Json> installed = read_installed_version(game_dir_, id)) {
        // Installed: the files it lists are checked (and repaired) against the local record.
        std::string parent = core::string_or(*installed, "inheritsFrom");
        if (!parent.empty()) install_chain(parent, callbacks, depth + 1);
        // An installed version's files are checked from what load_version reads. Assets are
        // included for a root version, or for a child that names its own asset index; a child
        // using its parent's index relies on the parent's pass.
        install_files(load_version(game_dir_, id), callbacks, parent.empty() || installed->contains("assetIndex"));
        return *installed;
    }

    callbacks.status("Загрузка сведений о Minecraft " + id + "…");
    Json manifest =
        core::parse_json(downloader_.fetch_text(std::string(VERSION_MANIFEST_URL), MAX_VERSION_MANIFEST_BYTES));
    ManifestVersion entry = find_manifest_version(manifest, id);
    // The version metadata is fetched with the digest the manifest lists, and must describe the
    // requested id.
    std::string bytes = downloader_.fetch_text(entry.url, MAX_VERSION_JSON_BYTES, entry.sha1);
    Json version = core::parse_json(bytes);
    if (!version.is_object() || core::string_or(version, "id") != id)
        throw ValueError("Version metadata does not describe " + id);

    std::string parent = core::string_or(version, "inheritsFrom");
    // bytes stay unchanged for writing; the merge and the default jar apply only to the copy
    // handed to install_files.
    Json merged = version;
    if (!parent.empty()) {
        install_chain(parent, callbacks, depth + 1);
        merged = merge_versions(version, load_version(game_dir_, parent));
    } else if (!merged.contains("jar")) {
        // A root version without "jar" uses its own id for the client jar path.
        merged["jar"] = id;
    }
    install_files(merged, callbacks, parent.empty() || version.contains("assetIndex"));
    // The metadata is written only after its files are in place, so installed metadata marks a
    // complete version, and the next call takes the installed branch.
    write_version(id, bytes);
    return version;
}

void GameInstaller::install_files(const Json& merged, const InstallCallbacks& callbacks, bool assets) {
    // Everything is checked before the first request: a bad path anywhere refuses the version.
    std::vector<RemoteFile> files = version_files(merged, rules_);
    // With assets, the index file joins the first batch, so it is verified together with the
    // libraries.
    std::optional<RemoteFile> index_file = assets ? asset_index_file(merged) : std::nullopt;
    if (index_file) files.push_back(*index_file);
    if (merged.contains("javaVersion")) callbacks.status(std::string(JAVA_RUNTIME_STATUS));

    callbacks.status("Проверка библиотек Minecraft…");
    downloader_.ensure_all(files, callbacks);
    if (!index_file) return;

    // The index is read back from disk after ensure_all has verified it, bounded by
    // MAX_ASSET_INDEX_BYTES. Its objects are then ensured in a second batch, and named copies come
    // last because they are copied from those objects.
    std::optional<std::string> text =
        read_game_file(core::checked_path(game_dir_, index_file->path), MAX_ASSET_INDEX_BYTES);
    if (!text) throw NotFoundError("Missing game file: " + index_file->path);
    AssetIndex index = parse_asset_index(asset_index_id(merged), *text);
    callbacks.status("Проверка ресурсов Minecraft…");
    downloader_.ensure_all(asset_files(index), callbacks);
    place_named_assets(files_, index);
}

}  // namespace korva::launch
