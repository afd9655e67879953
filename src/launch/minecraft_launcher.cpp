/*
 * Runs one launch: the request is checked, the Java the game version needs is chosen and
 * validated, the game version and then the chosen loader are installed through installer_, and the
 * command built from the resulting version id is started with its output in GAME_LOG. Installation
 * steps report through callbacks() into the launch log and the progress counters. Each step runs
 * inside with_player_java, so Java is settled before its downloads. launch sets preferred_java_
 * and required_java_ first; install and the ensure_ methods read them, so when called on their own
 * they use whatever those hold, 21 and no preferred path by default.
 */
#include "launch/minecraft_launcher.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cctype>

#include "app/java_discovery.h"
#include "app/java_requirements.h"
#include "app/platform.h"
#include "app/resources.h"
#include "core/ascii.h"
#include "core/errors.h"
#include "core/path_policy.h"
#include "core/path_text.h"
#include "core/pinned_directory.h"
#include "core/uuid.h"
#include "launch/fabric_loader.h"
#include "launch/game_files.h"
#include "launch/launch_command.h"
#include "launch/loader_installer.h"
#include "launch/version_json.h"

namespace korva::launch {

namespace fs = std::filesystem;
using core::Json;

namespace {

// The exact ids check_request accepts; launch compares request.loader with the same literals to
// choose the ensure_ step, and vanilla keeps the plain game version.
constexpr std::string_view KNOWN_LOADERS[] = {"neoforge", "fabric", "forge", "vanilla"};

// An empty port means none was given, and both fields are empty when there is no server.
struct ServerAddress {
    std::string host;
    std::string port;
};

// The server becomes an argument of the game: a host that looked like an option ("--demo") or
// carried spaces would change what the game does, so only host names, addresses and ports pass.
ServerAddress parse_server(const std::string& server) {
    std::string text = std::string(core::ascii_trim(server));
    if (text.empty()) return {};
    // Splits at the first colon, so "play.example:25565" gives host "play.example" and port
    // "25565", while any further colon stays in the port and fails its digit check.
    std::size_t colon = text.find(':');
    ServerAddress address{text.substr(0, colon), colon == std::string::npos ? "" : text.substr(colon + 1)};
    // 253 characters is the longest host name in text form, and a leading '-' would read as an
    // option.
    bool host_ok = !address.host.empty() && address.host.size() <= 253 && address.host.front() != '-' &&
                   std::all_of(address.host.begin(), address.host.end(),
                               [](unsigned char c) { return std::isalnum(c) || c == '.' || c == '-' || c == '_'; });
    // At most five digits keeps std::stoi from overflowing before the range test; "0" and "70000"
    // are refused, and an absent port passes.
    bool port_ok = address.port.empty() || (address.port.size() <= 5 &&
                                            std::all_of(address.port.begin(), address.port.end(),
                                                        [](unsigned char c) { return std::isdigit(c); }) &&
                                            std::stoi(address.port) >= 1 && std::stoi(address.port) <= 65535);
    if (!host_ok || !port_ok) throw ValueError("Некорректный адрес сервера: " + text);
    return address;
}

// Reads only the request, so a bad one fails before Java is looked for or any file is touched.
void check_request(const LaunchRequest& request) {
    if (!valid_username(request.username)) throw ValueError("Ник: 3–16 символов, только латиница, цифры и _");
    // Both zero keeps the game's own window size; setting either one asks for both within 320–7680
    // by 240–4320, so a width with a height of 0 is refused.
    if (request.resolution_width != 0 || request.resolution_height != 0) {
        if (request.resolution_width < 320 || request.resolution_width > 7680 || request.resolution_height < 240 ||
            request.resolution_height > 4320)
            throw ValueError("Недопустимое разрешение игры");
    }
    if (request.memory_mb <= 0 || request.min_memory_mb <= 0)
        throw ValueError("Объём памяти должен быть положительным числом мегабайт");
    // For example, a minimum of 2048 with a maximum of 1024 is refused, and the message names both
    // values.
    if (request.min_memory_mb > request.memory_mb)
        throw ValueError("Минимальная память (" + std::to_string(request.min_memory_mb) + " МБ) больше максимальной (" +
                         std::to_string(request.memory_mb) + " МБ)");
    if (std::find(std::begin(KNOWN_LOADERS), std::end(KNOWN_LOADERS), request.loader) == std::end(KNOWN_LOADERS))
        throw ValueError("Неизвестный загрузчик: " + request.loader);
    // Called only for its exception; launch parses the address again when it fills in the options.
    parse_server(request.server);
}

}  // namespace

// Compares ASCII ranges directly instead of std::isalnum, so no locale can let other letters
// through.
bool valid_username(std::string_view value) {
    return value.size() >= 3 && value.size() <= 16 && std::all_of(value.begin(), value.end(), [](char c) {
               return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
           });
}

std::string offline_uuid(std::string_view username) {
    std::string input = "OfflinePlayer:" + std::string(username);
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest;
    unsigned int length = 0;
    // MD5 through OpenSSL's EVP interface; a failed call or a digest that is not 16 bytes long
    // raises RuntimeError instead of giving a partial UUID.
    if (EVP_Digest(input.data(), input.size(), digest.data(), &length, EVP_md5(), nullptr) != 1 || length != 16)
        throw RuntimeError("MD5 is not available");
    std::array<unsigned char, 16> bytes;
    std::copy_n(digest.begin(), bytes.size(), bytes.begin());
    // Only the first 16 bytes of the buffer hold the digest, and they are passed with version
    // number 3.
    return core::uuid_text(bytes, 3);
}

std::string redacted_command(const std::vector<std::string>& command) {
    std::string line;
    // Set by the element before, so exactly one following element is masked, whatever it holds.
    bool secret_next = false;
    for (const std::string& element : command) {
        if (!line.empty()) line += ' ';
        if (secret_next)
            line += "<access-token>";
        else if (element.rfind("-Dkorva.gameTicket=", 0) == 0)
            line += "-Dkorva.gameTicket=<redacted>";
        else
            line += element;
        // Worked out after appending, so the option names stay visible and only their values are
        // masked.
        secret_next = element == "--clientId" || element == "--accessToken";
    }
    return line;
}

MinecraftLauncher::MinecraftLauncher(fs::path game_dir, LaunchLog log, LaunchProgress progress,
                                     core::TransportOptions transport)
    : game_dir_(fs::weakly_canonical(fs::absolute(game_dir))),
      log_(std::move(log)),
      progress_(std::move(progress)),
      installer_(game_dir_, std::move(transport)) {}

InstallCallbacks MinecraftLauncher::callbacks() {
    // The lambdas capture this, so the callbacks must not be used after the launcher is gone.
    auto report = [this] {
        if (progress_) progress_(current_, maximum_);
    };
    return InstallCallbacks{
        [this](const std::string& text) {
            // One installation status text is replaced by a line naming the Java in use; every
            // other text passes through unchanged.
            write_log(log_, text == JAVA_RUNTIME_STATUS
                                ? "Используется установленная Java " + std::to_string(required_java_) +
                                      " — загрузка Java не требуется"
                                : text);
        },
        [this, report](std::int64_t value) {
            // Clamped to at least 1, so a total of 0 is reported as done out of 1 and never as a
            // zero total.
            maximum_ = std::max<std::int64_t>(1, value);
            report();
        },
        [this, report](std::int64_t value) {
            current_ = value;
            report();
        },
    };
}

fs::path MinecraftLauncher::java(bool windowed, const std::string& preferred) {
    std::string candidate = std::string(core::ascii_trim(preferred));
    // An empty argument falls back to the Java stored by launch, and with both empty, discovery
    // looks for required_java_.
    if (candidate.empty()) candidate = preferred_java_;
    fs::path executable;
    if (candidate.empty()) {
        std::optional<fs::path> found = app::find_java(required_java_);
        if (!found)
            throw ValueError("Java не найдена. Для сборки требуется Java " + std::to_string(required_java_) + " x64.");
        candidate = core::utf8_of(*found);
    }
    // Every path, given or found, is validated against required_java_ before it is used or logged.
    executable = app::validate_java(core::path_from_utf8(candidate), required_java_);
#ifdef _WIN32
    // A windowed game on Windows prefers javaw.exe next to the validated java; if it is missing,
    // or the file check fails without throwing, java is kept.
    if (windowed) {
        fs::path javaw = executable.parent_path() / "javaw.exe";
        std::error_code error;
        if (fs::is_regular_file(javaw, error)) executable = javaw;
    }
#else
    (void)windowed;
#endif
    write_log(log_, "Java " + std::to_string(required_java_) + " найдена (" + core::utf8_of(executable) + ")");
    return executable;
}

template <class Operation>
auto MinecraftLauncher::with_player_java(Operation&& operation) {
    // The Java is settled before the first download: a missing or wrong one fails at once. No
    // runtime is ever downloaded; the installation's Java step reports the player's instead.
    return operation(java());
}

bool MinecraftLauncher::installed(const std::string& id) const {
    // Only the version's metadata file is tested, inside game_dir_; unlike loader_intact, no
    // recorded files are compared.
    return is_game_file(core::checked_path(game_dir_, version_json_path(id)));
}

Json MinecraftLauncher::install(const std::string& version) {
    return with_player_java([&](const fs::path&) {
        // A temporary that lasts only to the end of this statement, so its work on game_dir_ is
        // done while it is being built, before the install starts.
        core::PinnedDirectory(game_dir_, true);
        write_log(log_, "Подготовка Minecraft " + version + "…");
        installer_.install_version(version, callbacks());
        // Read back from disk after installing, so the answer is what was written, and a missing
        // file raises NotFoundError.
        std::optional<Json> metadata = read_installed_version(game_dir_, version);
        if (!metadata) throw NotFoundError("Version " + version + " is not installed");
        return *metadata;
    });
}

std::string MinecraftLauncher::ensure_fabric(const std::string& minecraft_version, const std::string& loader_version) {
    // Without a loader version no id can be formed here, so the installation always runs.
    if (!loader_version.empty()) {
        std::string id = fabric_version_id(minecraft_version, loader_version);
        if (installed(id)) {
            write_log(log_, "Fabric " + loader_version + " уже установлен");
            return id;
        }
    }
    write_log(log_, "Устанавливаю Fabric " + loader_version + "…");
    return with_player_java(
        [&](const fs::path&) { return install_fabric(installer_, minecraft_version, loader_version, callbacks()); });
}

std::string MinecraftLauncher::ensure_forge(const std::string& minecraft_version, const std::string& loader_version) {
    // Both texts are checked before they form the id that loader_intact reads.
    if (!loader_version.empty()) {
        check_version_text(minecraft_version);
        check_version_text(loader_version);
        std::string id = forge_version_id(minecraft_version, loader_version);
        if (loader_intact(installer_, id)) {
            write_log(log_, "Forge " + loader_version + " уже установлен");
            return id;
        }
    }
    // Refused before anything is said or fetched: a version of no installable form.
    std::optional<LoaderRelease> release;
    // With no loader version, only the game version can be refused now; forge_release checks both
    // when a version is given.
    if (loader_version.empty()) {
        check_version_text(minecraft_version);
        check_forge_game(minecraft_version);
    } else {
        release = forge_release(minecraft_version, loader_version);
    }
    write_log(log_, "Устанавливаю Forge " + loader_version + "…");
    return with_player_java([&](const fs::path& java) {
        if (!release) {
            // No version given: the newest Forge for the game, unless that one is here already.
            release = forge_release(minecraft_version, newest_forge(installer_.downloader(), minecraft_version));
            if (loader_intact(installer_, release->id)) return release->id;
        }
        // release is set on both paths by this point.
        return install_loader(installer_, *release, processor_runtime(java), callbacks());
    });
}

std::string MinecraftLauncher::ensure_neoforge(const std::string& minecraft_version,
                                               const std::string& neoforge_version) {
    // Called first, so a missing or wrong Java fails before the version checks and the intact
    // test; with_player_java validates it again below.
    java();
    const LoaderRelease release = neoforge_release(minecraft_version, neoforge_version);
    // A file the installer made and that has gone since cannot be fetched: installed again.
    if (loader_intact(installer_, release.id)) return release.id;
    write_log(log_, "Установка NeoForge " + neoforge_version + "…");
    return with_player_java([&](const fs::path& java) {
        return install_loader(installer_, release, processor_runtime(java), callbacks());
    });
}

ProcessorRuntime MinecraftLauncher::processor_runtime(const fs::path& java) const {
    // The processors' output goes where the game's does, for the player to send along.
    core::PinnedDirectory(core::checked_path(game_dir_, ".korva-launcher/logs"), true);
    return ProcessorRuntime{java, core::checked_path(game_dir_, GAME_LOG)};
}

GameProcess MinecraftLauncher::launch(const LaunchRequest& request) {
    check_request(request);
    // Stored before any install, so later java() calls without an argument use the player's
    // choice.
    preferred_java_ = std::string(core::ascii_trim(request.java_path));
    // Set before the first java() call, so validation and discovery use the major this game
    // version needs.
    required_java_ = app::required_java(request.version, request.java_required_major);
    // Windowed only for the game itself; the installation steps call java() with the console
    // executable.
    const fs::path game_java = java(true, request.java_path);

    install(request.version);
    std::string id = request.version;
    // At most one of these runs, because the loader ids are distinct.
    if (request.loader == "neoforge") id = ensure_neoforge(request.version, request.loader_version);
    if (request.loader == "fabric") id = ensure_fabric(request.version, request.loader_version);
    if (request.loader == "forge") id = ensure_forge(request.version, request.loader_version);
    // A loader installed earlier is not installed again, but its own files are checked like the
    // game's (from the record alone), and one gone missing since is fetched again.
    if (id != request.version) installer_.install_version(id, callbacks());

    CommandOptions options;
    options.username = request.username;
    options.uuid = offline_uuid(request.username);
    // The canonical UUID loses its four hyphens, leaving 32 hex digits for the command.
    options.uuid.erase(std::remove(options.uuid.begin(), options.uuid.end(), '-'), options.uuid.end());
    options.token = "0";
    options.executable_path = game_java;
    // The launcher's memory and encoding options come first, and the player's jvm_args follow
    // them.
    options.jvm_arguments = {"-Xms" + std::to_string(request.min_memory_mb) + "M",
                             "-Xmx" + std::to_string(request.memory_mb) + "M", "-Dfile.encoding=UTF-8"};
    options.jvm_arguments.insert(options.jvm_arguments.end(), request.jvm_args.begin(), request.jvm_args.end());
    options.launcher_name = "KORVA Launcher";
    options.launcher_version = app::CURRENT_VERSION();
    options.game_directory = game_dir_;
    options.enable_logging_config = true;
    // The size is passed only when one was asked for; check_request has already held it within
    // range.
    if (request.resolution_width != 0 || request.resolution_height != 0) {
        options.custom_resolution = true;
        options.resolution_width = std::to_string(request.resolution_width);
        options.resolution_height = std::to_string(request.resolution_height);
    }
    // Parsed again because check_request kept only whether it threw; an empty server leaves host
    // and port empty.
    ServerAddress server = parse_server(request.server);
    options.server = server.host;
    options.port = server.port;

    // Built from id, which is the loader's version when a loader was installed and the game
    // version otherwise.
    std::vector<std::string> command = build_command(installer_, id, options);
    // The logs folder must exist before the process output is opened at GAME_LOG.
    core::PinnedDirectory(core::checked_path(game_dir_, ".korva-launcher/logs"), true);
    const fs::path log = core::checked_path(game_dir_, GAME_LOG);
    write_log(log_, "Запуск Minecraft " + request.version + ", " + request.loader + " " + request.loader_version + "…");
    // Only the redacted form reaches the log, never the raw command.
    write_log(log_, "Команда Java: " + redacted_command(command));

    core::ProcessOptions process = app::hidden_process_kwargs();
    process.working_directory = game_dir_;
    process.output = core::Output::file;
    process.output_file = log;
    // private_variables() are taken out of the inherited environment; with no ticket, its variable
    // is removed as well, so the game never receives one from the launcher's own environment.
    process.remove_environment = private_variables();
    if (request.game_ticket.empty())
        process.remove_environment.emplace_back(GAME_TICKET_VARIABLE);  // never an inherited one
    else
        process.environment[std::string(GAME_TICKET_VARIABLE)] = request.game_ticket;
    // GameProcess keeps the log path together with the started process.
    return GameProcess(core::Process::start(command, process), log);
}

}  // namespace korva::launch
