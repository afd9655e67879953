/*
 * Carries out the launch of a catalog world and supplies the error helpers the play flow shares.
 * The refusals come first: no account, too little memory or access denied. Then an older
 * installation is moved in, the log opens, and the built-in archive and then the manifest update
 * run in that order. The server list entry is ensured, and a request that prefers the release's
 * values over the profile's goes to the starter, whose process is waited for on this thread.
 * Failures leave as exceptions for the caller.
 */
#include "play/world_launch.h"

#include "app/resources.h"
#include "core/errors.h"
#include "launch/server_list.h"
#include "launch/visual_defaults.h"
#include "play/access_rules.h"
#include "play/operation_log.h"
#include "play/play_checks.h"

namespace korva::play {

namespace fs = std::filesystem;

bool is_unreachable_error(const std::exception& error) {
    // The types are told apart once, by error_type_name; a request or an I/O operation that failed
    // is what puts the service out of reach, whatever its kind.
    const std::string type = error_type_name(error);
    // ValueError and the plain "Error" answer are outside this set, so for example a malformed
    // manifest is rethrown by update_pack instead of falling back to the offline build.
    return type == "HttpError" || type == "UrlError" || type == "TimeoutError" || type == "FileSystemError";
}

// Checked in this order: an error type derived from one of these takes the first name it matches,
// and anything else reads as "Error".
std::string error_type_name(const std::exception& error) {
    if (dynamic_cast<const HttpError*>(&error)) return "HttpError";
    if (dynamic_cast<const UrlError*>(&error)) return "UrlError";
    if (dynamic_cast<const TimeoutError*>(&error)) return "TimeoutError";
    if (dynamic_cast<const FileSystemError*>(&error)) return "FileSystemError";
    if (dynamic_cast<const ValueError*>(&error)) return "ValueError";
    return "Error";
}

std::string launch_loader_version(const std::string& loader, const std::string& version) {
    if (!version.empty()) return version;
    // For example, ("neoforge", "") gives the pinned NeoForge version, ("fabric", "") gives an
    // empty string, and any non-empty version is returned unchanged.
    return loader == "neoforge" ? std::string(launch::NEOFORGE_VERSION) : std::string();
}

namespace {

// The built-in pack: installed or verified, then, without a manifest, foreign mods moved away.
void prepare_local_pack(const WorldLaunchJob& job, const LauncherServices& services, OperationLog& log,
                        const LaunchEvents& events) {
    const app::ServerProfile& world = job.world;
    fs::path archive = fs::path(world.local_pack_path);
    // A relative archive path is resolved through the app's resources; an absolute one is used as
    // it stands.
    if (archive.is_relative()) archive = app::resource(world.local_pack_path);
    std::error_code ec;
    if (!fs::is_regular_file(archive, ec)) throw RuntimeError("Архив сборки не найден: " + archive.string());
    // Without a pack_id the pack is named after the world, for example world "alpha" gives
    // "alpha-pack".
    const std::string pack_id = world.pack_id.empty() ? world.id + "-pack" : world.pack_id;
    std::unique_ptr<PackImporter> importer = services.importer(job.game_dir, pack_id, log.writer(), events.progress);
    importer->repair_installed();
    // With a manifest, only whether this archive is installed is asked, because the manifest
    // update follows. Without one, the installed pack must pass verify(). Either false answer
    // installs the archive again.
    const bool installed = world.manifest_url.empty() ? importer->verify() : importer->is_installed(archive);
    if (!installed) importer->install(archive);
    if (world.manifest_url.empty()) importer->quarantine_extra_mods();
}

// The manifest's release, or nothing when the update service is out of reach and the installed
// build passes its offline check.
std::optional<delivery::PackRelease> update_pack(const WorldLaunchJob& job, const LauncherServices& services,
                                                 OperationLog& log, const LaunchEvents& events) {
    const app::ServerProfile& world = job.world;
    std::unique_ptr<PackUpdater> updater =
        services.updater(job.game_dir, log.writer(), events.progress, events.progress_event, world.id);
    std::optional<delivery::PackRelease> release;
    try {
        release = updater->update_if_needed(world.manifest_url);
    } catch (const std::exception& error) {
        // Only unreachable-service failures fall back. The reason is written to the log file
        // alone, and the installed build must pass its offline check or the launch stops with
        // OFFLINE_DAMAGED_TEXT.
        if (!is_unreachable_error(error)) throw;
        log.file_only("Manifest unavailable: " + error_type_name(error) + ": " + error.what());
        if (!updater->can_launch_offline()) throw RuntimeError(OFFLINE_DAMAGED_TEXT);
        log.line(OFFLINE_STATUS);
        return std::nullopt;
    }
    // A release that names a different Minecraft or loader than the profile stops the launch, and
    // so does a release under maintenance. Empty release fields count as agreeing.
    if (release) {
        if (!release->minecraft.empty() && release->minecraft != world.minecraft_version)
            throw RuntimeError("Manifest требует Minecraft " + release->minecraft + ", профиль — " +
                               world.minecraft_version);
        if (!release->loader.empty() && release->loader != world.loader)
            throw RuntimeError("Manifest требует " + release->loader + ", профиль — " + world.loader);
        if (release->maintenance) throw RuntimeError("Сервер на технических работах");
    }
    return release;
}

}  // namespace

void run_world_launch(const WorldLaunchJob& job, const LauncherServices& services, const LaunchEvents& events) {
    const app::ServerProfile& world = job.world;
    if (!job.profile) throw RuntimeError("Вход без зарегистрированного аккаунта KORVA запрещён.");
    // Memory and access are checked before any installation is moved or any log is opened, so a
    // refusal leaves the game directory untouched.
    if (below_memory_minimum(world, job.memory_mb)) throw RuntimeError(MEMORY_MINIMUM_TEXT);

    const core::Json access = services.account->build_access();
    const core::Json* entry = access_entry(access, world.id);
    // Access is read live from the account service; a world without an entry is let through.
    if (entry && !access_allowed(entry)) throw RuntimeError(access_message(entry));

    // The game directory exists from here on: an older installation must be in it by then.
    if (!job.storage_root.empty()) app::move_older_installation(job.storage_root, world);
    OperationLog log(job.game_dir, events.status);
    log.line(world.name + " profile: Minecraft " + world.minecraft_version + ", " + world.loader + " " +
             world.loader_version);

    if (!world.local_pack_path.empty()) prepare_local_pack(job, services, log, events);
    std::optional<delivery::PackRelease> release;
    if (!world.manifest_url.empty()) release = update_pack(job, services, log, events);

    launch::LaunchLog launch_log = [&log](std::string_view line) { log.line(std::string(line)); };
    launch::ensure_visual_defaults(job.game_dir, launch_log);

    std::string address = world.address;
    // The release's server address wins over the profile's. With neither, no servers.dat entry is
    // written and auto-join gets an empty server.
    if (release && !release->minecraft_server.empty()) address = release->minecraft_server;
    if (!address.empty())
        launch::ensure_server(job.game_dir / "servers.dat", world.name + " • KORVA", address, launch_log);

    launch::LaunchRequest request;
    request.version = release && !release->minecraft.empty() ? release->minecraft : world.minecraft_version;
    request.loader = release && !release->loader.empty() ? release->loader : world.loader;
    // The release's loader version is preferred, then the profile's, and last the NeoForge
    // default.
    request.loader_version = launch_loader_version(
        request.loader, release && !release->loader_version.empty() ? release->loader_version : world.loader_version);
    // The ticket is fetched only after all pack work, just before the start.
    request.game_ticket = services.account->game_ticket();
    request.username = job.profile->minecraft_nick;
    request.memory_mb = job.memory_mb;
    request.server = job.auto_join ? address : std::string();
    request.java_path = job.java_path;
    request.java_required_major = world.java_major;

    std::unique_ptr<GameStarter> starter = services.starter(job.game_dir, log.writer(), events.progress);
    launch::GameProcess process = starter->launch(request);
    events.started(process);
    // Blocks this worker thread until the game exits; started has already handed the process to
    // the caller.
    const int code = process.wait();
    log.line("Minecraft завершён с кодом " + std::to_string(code));
    events.exited(code);
}

}  // namespace korva::play
