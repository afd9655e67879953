#include "launch/loader_installer.h"

#include <algorithm>
#include <optional>
#include <regex>
#include <set>

#include "app/platform.h"
#include "core/ascii.h"
#include "core/errors.h"
#include "core/file_io.h"
#include "core/file_removal.h"
#include "core/path_policy.h"
#include "core/path_text.h"
#include "core/pinned_directory.h"
#include "core/process.h"
#include "core/relative_path.h"
#include "core/update_lock.h"
#include "launch/child_environment.h"
#include "launch/game_files.h"
#include "launch/install_profile.h"
#include "launch/installer_archive.h"
#include "launch/launch_command.h"
#include "launch/libraries.h"
#include "launch/version_json.h"

namespace korva::launch {

namespace fs = std::filesystem;
using core::Json;

namespace {

// The digest the Maven host publishes beside the installer: SHA-256 when it has one, SHA-1 only
// when no SHA-256 file exists there (404). Any other failure refuses instead of falling back, so
// an error can never turn the stronger check into the weaker one; without either, nothing runs.
ExpectedDigest published_digest(const GameDownloader& downloader, const std::string& url) {
    struct Kind {
        const char* suffix;
        core::Hasher::Algorithm algorithm;
        std::size_t length;
    };
    for (const Kind& kind :
         {Kind{".sha256", core::Hasher::Algorithm::sha256, 64}, Kind{".sha1", core::Hasher::Algorithm::sha1, 40}}) {
        std::string text;
        try {
            text = downloader.fetch_text(url + kind.suffix, 1024);
        } catch (const HttpError& error) {
            if (error.status() == 404) continue;
            throw;
        }
        std::string hex = core::ascii_lower(text.substr(0, text.find_first_of(" \t\r\n")));
        if (!core::is_hex(hex, kind.length)) throw ValueError("Invalid published digest: " + url + kind.suffix);
        return ExpectedDigest{kind.algorithm, hex};
    }
    throw ValueError("No digest is published for the installer: " + url);
}

// Work folders left by installations that ended in a crash (none runs now: the caller holds the
// update lock). One that cannot be removed stays for a later attempt; it never stops this one.
void remove_leftover_work(const fs::path& game_dir) {
    const fs::path root = core::checked_path(game_dir, LOADER_WORK_DIR);
    std::error_code ec;
    std::vector<std::string> names;
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(core::utf8_of(it->path().filename()));
    for (const std::string& name : names) {
        try {
            core::remove_owned_tree(game_dir, std::string(LOADER_WORK_DIR) + "/" + name);
        } catch (const std::exception&) {
        }
    }
}

// A folder of its own under the launcher's directory in the game directory, for the installer
// and the files its processors read; removed when the installation ends either way.
class WorkFolder {
public:
    explicit WorkFolder(const fs::path& game_dir)
        : game_dir_(game_dir), relative_(std::string(LOADER_WORK_DIR) + "/" + core::random_hex(12)) {
        core::PinnedDirectory(core::checked_path(game_dir_, relative_), true);
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
    ~WorkFolder() {
        if (removed_) return;
        try {
            core::remove_owned_tree(game_dir_, relative_);
        } catch (...) {
            // Already failing: the installation's own error is the one to report.
        }
    }

    void remove() {
        core::remove_owned_tree(game_dir_, relative_);
        removed_ = true;
    }
    const std::string& relative() const { return relative_; }
    fs::path absolute() const { return game_dir_ / core::path_from_utf8(relative_); }

private:
    fs::path game_dir_;
    std::string relative_;
    bool removed_ = false;
};

std::string member_name(std::string text) {
    if (!text.empty() && text.front() == '/') text.erase(0, 1);
    core::relative_parts(text);
    return text;
}

// The install profile and the version metadata of the installer, checked to describe `release`.
struct InstallerContents {
    Json profile;
    Json version;
    std::string version_bytes;
};

InstallerContents read_installer(const InstallerArchive& archive, const LoaderRelease& release) {
    InstallerContents contents;
    contents.profile = core::parse_json(archive.read("install_profile.json", MAX_INSTALL_PROFILE_BYTES));
    if (!contents.profile.is_object() || contents.profile.contains("install"))
        throw ValueError("The " + release.name + " installer has an install profile of an unsupported form");
    const std::string minecraft = core::string_or(contents.profile, "minecraft");
    if (minecraft != release.minecraft_version)
        throw ValueError("The " + release.name + " " + release.loader_version + " installer is for Minecraft " +
                         minecraft + ", not " + release.minecraft_version);
    contents.version_bytes =
        archive.read(member_name(core::string_or(contents.profile, "json", "/version.json")), MAX_VERSION_JSON_BYTES);
    contents.version = core::parse_json(contents.version_bytes);
    if (!contents.version.is_object() || core::string_or(contents.version, "id") != release.id ||
        core::string_or(contents.version, "inheritsFrom") != release.minecraft_version ||
        core::string_or(contents.version, "mainClass").empty())
        throw ValueError("The " + release.name + " installer does not describe " + release.id);
    return contents;
}

void run_processor(const ProcessorStep& step, const fs::path& game_dir, const fs::path& work,
                   const ProcessorRuntime& runtime) {
    auto written = [&](const std::pair<std::string, std::string>& output) {
        return is_game_file(core::checked_path(game_dir, output.first)) &&
               file_sha1(game_dir, output.first) == output.second;
    };
    // A step whose every output is already there (an earlier attempt got that far) is done.
    if (!step.outputs.empty() && std::all_of(step.outputs.begin(), step.outputs.end(), written)) return;

    std::string classpath;
    for (const std::string& relative : step.classpath) {
        const fs::path jar = core::checked_path(game_dir, relative);
        if (!is_game_file(jar)) throw NotFoundError("Missing game file: " + relative);
        if (!classpath.empty()) classpath += classpath_separator();
        classpath += core::utf8_of(jar);
    }
    const std::string main_class = jar_main_class(core::checked_path(game_dir, step.jar));
    std::vector<std::string> command{core::utf8_of(runtime.java), "-cp", classpath, main_class};
    command.insert(command.end(), step.args.begin(), step.args.end());

    core::ProcessOptions options = app::hidden_process_kwargs();
    options.working_directory = work;
    options.output = core::Output::file;
    options.output_file = runtime.log_file;
    options.remove_environment = private_variables();
    options.remove_environment.emplace_back(GAME_TICKET_VARIABLE);
    core::Process process = core::Process::start(command, options);
    std::optional<int> code = process.wait_for(runtime.timeout);
    if (!code) {
        process.kill_tree();
        process.wait();
        throw TimeoutError("Processor " + main_class + " did not finish in time");
    }
    if (*code != 0) throw RuntimeError("Processor " + main_class + " failed with exit code " + std::to_string(*code));
    for (const auto& output : step.outputs)
        if (!written(output)) throw IntegrityError("Processor output hash mismatch: " + output.first);
}

// Numeric parts compare as numbers ("47.10.0" after "47.2.0"), others as text.
bool older(const std::string& a, const std::string& b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        std::size_t end_a = std::min(a.find_first_of(".-", i), a.size());
        std::size_t end_b = std::min(b.find_first_of(".-", j), b.size());
        std::string part_a = a.substr(i, end_a - i), part_b = b.substr(j, end_b - j);
        bool numbers = !part_a.empty() && !part_b.empty() && part_a.size() <= 9 && part_b.size() <= 9 &&
                       part_a.find_first_not_of("0123456789") == std::string::npos &&
                       part_b.find_first_not_of("0123456789") == std::string::npos;
        if (numbers ? std::stol(part_a) != std::stol(part_b) : part_a != part_b)
            return numbers ? std::stol(part_a) < std::stol(part_b) : part_a < part_b;
        i = end_a + 1;
        j = end_b + 1;
    }
    return a.size() - std::min(i, a.size()) < b.size() - std::min(j, b.size());
}

}  // namespace

LoaderRelease neoforge_release(const std::string& minecraft, const std::string& version) {
    check_version_text(minecraft);
    check_version_text(version);
    std::string id = "neoforge-" + version;
    check_version_id(id);
    return LoaderRelease{
        "NeoForge", minecraft, version, id,
        std::string(NEOFORGE_MAVEN) + "net/neoforged/neoforge/" + version + "/neoforge-" + version + "-installer.jar"};
}

std::string forge_version_id(std::string_view minecraft, std::string_view version) {
    return std::string(minecraft) + "-forge-" + std::string(version);
}

LoaderRelease forge_release(const std::string& minecraft, const std::string& version) {
    check_version_text(minecraft);
    if (version.empty()) throw ValueError("Не указана версия Forge");
    check_version_text(version);
    check_forge_game(minecraft);
    std::string id = forge_version_id(minecraft, version);
    check_version_id(id);
    const std::string full = minecraft + "-" + version;
    return LoaderRelease{
        "Forge", minecraft, version, id,
        std::string(FORGE_MAVEN) + "net/minecraftforge/forge/" + full + "/forge-" + full + "-installer.jar"};
}

void check_forge_game(const std::string& minecraft) {
    static const std::regex release(R"(1\.(\d{1,4})(?:\.\d{1,4})?)");
    std::smatch match;
    if (!std::regex_match(minecraft, match, release) || std::stoi(match[1].str()) < 13)
        throw ValueError("Forge для Minecraft " + minecraft + " не поддерживается: нужна версия 1.13 или новее");
}

std::string newest_forge(const GameDownloader& downloader, const std::string& minecraft) {
    check_version_text(minecraft);
    const std::string metadata = downloader.fetch_text(std::string(FORGE_METADATA_URL), MAX_FORGE_METADATA_BYTES);
    // Maven metadata lists every version as <version>game-forge</version>.
    const std::string open = "<version>" + minecraft + "-", close = "</version>";
    std::string newest;
    for (std::size_t at = metadata.find(open); at != std::string::npos; at = metadata.find(open, at + 1)) {
        std::size_t start = at + open.size(), end = metadata.find(close, start);
        if (end == std::string::npos) break;
        std::string version = metadata.substr(start, end - start);
        try {
            check_version_text(version);
        } catch (const ValueError&) {
            continue;
        }
        if (newest.empty() || older(newest, version)) newest = version;
    }
    if (newest.empty()) throw NotFoundError("No Forge version for Minecraft " + minecraft);
    return newest;
}

bool loader_intact(GameInstaller& installer, const std::string& id) {
    std::optional<Json> version = read_installed_version(installer.game_dir(), id);
    if (!version) return false;
    std::vector<Library> libraries;
    try {
        libraries = resolve_libraries(*version, installer.rules());
    } catch (const ValueError&) {
        return false;  // installed again, which replaces the metadata
    }
    return std::all_of(libraries.begin(), libraries.end(), [&](const Library& library) {
        const RemoteFile& file = library.file;
        if (!file.url.empty()) return true;
        return file.sha1.empty() ? installer.files().recorded_tag(file.path).has_value()
                                 : installer.files().recorded(file.path, file.sha1);
    });
}

std::string install_loader(GameInstaller& installer, const LoaderRelease& release, const ProcessorRuntime& runtime,
                           const InstallCallbacks& callbacks) {
    const fs::path& game_dir = installer.game_dir();
    // The game first: the processors work on its client jar.
    installer.install_version(release.minecraft_version, callbacks);
    const Json game = load_version(game_dir, release.minecraft_version);

    callbacks.status("Загрузка установщика " + release.name + " " + release.loader_version + "…");
    auto lock = core::update_lock(core::checked_path(game_dir, LOADER_LOCK_DIR));
    remove_leftover_work(game_dir);
    WorkFolder work(game_dir);
    const std::string installer_path = work.relative() + "/installer.jar";
    const ExpectedDigest digest = published_digest(installer.downloader(), release.installer_url);
    installer.downloader().fetch_file(RemoteFile{release.installer_url, installer_path, "", -1}, digest);
    std::optional<InstallerArchive> archive;
    archive.emplace(core::checked_path(game_dir, installer_path));
    const InstallerContents contents = read_installer(*archive, release);

    // Everything is resolved and checked before the first library is fetched or anything runs.
    // The processors' libraries and the loader's own; a file both list is fetched once.
    std::vector<Library> libraries = resolve_libraries(contents.profile, installer.rules());
    std::set<std::string> listed;
    for (const Library& library : libraries) listed.insert(library.file.path);
    for (Library& library : resolve_libraries(contents.version, installer.rules()))
        if (listed.insert(library.file.path).second) libraries.push_back(std::move(library));
    ProfileContext context{game_dir, core::checked_path(game_dir, installer_path), release.minecraft_version,
                           client_jar_path(game), [&](const std::string& member) {
                               const std::string relative = work.relative() + "/data/" + member;
                               archive->extract(member, game_dir, relative);
                               return core::checked_path(game_dir, relative);
                           }};
    const std::vector<ProcessorStep> steps = client_processors(contents.profile, context);

    // A library without a source comes with the installer (under maven/) or from a processor.
    std::vector<RemoteFile> remote;
    std::vector<std::pair<RemoteFile, std::string>> bundled;  // with its member in the installer
    std::vector<RemoteFile> produced;
    for (const Library& library : libraries) {
        const RemoteFile& file = library.file;
        if (!file.url.empty()) {
            remote.push_back(file);
            continue;
        }
        std::string member = "maven/" + file.path.substr(std::string_view("libraries/").size());
        if (archive->contains(member))
            bundled.emplace_back(file, std::move(member));
        else
            produced.push_back(file);
    }
    callbacks.status("Проверка библиотек " + release.name + "…");
    installer.downloader().ensure_all(remote, callbacks);
    for (const auto& [file, member] : bundled) {
        if (!file.sha1.empty() && installer.files().verify(file.path, file.sha1, file.size)) continue;
        installer.files().remember(file.path, archive->extract(member, game_dir, file.path, file.sha1));
    }

    if (callbacks.set_max) callbacks.set_max(static_cast<std::int64_t>(steps.size()));
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (callbacks.set_progress) callbacks.set_progress(static_cast<std::int64_t>(i));
        callbacks.status("Установка " + release.name + ": шаг " + std::to_string(i + 1) + " из " +
                         std::to_string(steps.size()) + "…");
        run_processor(steps[i], game_dir, work.absolute(), runtime);
    }
    if (callbacks.set_progress) callbacks.set_progress(static_cast<std::int64_t>(steps.size()));
    for (const RemoteFile& file : produced) {
        if (!file.sha1.empty() ? installer.files().verify(file.path, file.sha1, -1)
                               : is_game_file(core::checked_path(game_dir, file.path))) {
            if (file.sha1.empty()) installer.files().remember(file.path, file_sha1(game_dir, file.path));
            continue;
        }
        throw ValueError("The " + release.name + " installer did not produce " + file.path);
    }
    installer.files().save();
    archive.reset();  // closed before its folder goes
    work.remove();
    installer.write_version(release.id, contents.version_bytes);
    return release.id;
}

}  // namespace korva::launch
