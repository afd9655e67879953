#include "app/resources.h"

#include <optional>
#include <regex>

#include "app/development_network.h"
#include "app/startup.h"
#include "core/errors.h"
#include "core/file_io.h"
#include "core/log.h"

#if defined(__APPLE__)
#include <mach-o/dyld.h>
#elif defined(_WIN32)
#include <windows.h>
#endif

namespace korva::app {

namespace fs = std::filesystem;

fs::path executable_path() {
#if defined(_WIN32)
    std::wstring buffer(32768, L'\0');
    DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    buffer.resize(n);
    return fs::path(buffer);
#elif defined(__APPLE__)
    uint32_t size = 0;
    _NSGetExecutablePath(nullptr, &size);
    std::string buffer(size, '\0');
    _NSGetExecutablePath(buffer.data(), &size);
    return fs::weakly_canonical(fs::path(buffer.c_str()));
#else
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::current_path() / "korva-launcher" : self;
#endif
}

namespace {

// Set by use_installation_of before the first lookup; the running executable otherwise.
std::optional<fs::path> installation_executable;

fs::path find_resource_root() {
    fs::path dir = installation_executable.value_or(executable_path()).parent_path();
    std::error_code ec;
    if (fs::is_directory(dir / "assets", ec)) return dir;
    fs::path installed = dir.parent_path() / "share" / "korva-launcher";
    if (fs::is_directory(installed / "assets", ec)) return installed;
    return dir;
}

}  // namespace

fs::path resource_root() {
    static const fs::path root = find_resource_root();
    return root;
}

void use_installation_of(const fs::path& executable) {
    installation_executable = executable;
}

fs::path program_dir() {
    return executable_path().parent_path();
}

fs::path resource(std::string_view name) {
    return resource_root() / "assets" / fs::path(std::string(name));
}

bool valid_release_version(std::string_view version) {
    static const std::regex pattern(R"(v?\d{1,6}\.\d{1,6}\.\d{1,6}(\.\d{1,6})?)");
    return std::regex_match(version.begin(), version.end(), pattern);
}

core::Json load_release_metadata(const fs::path& path) {
    std::optional<std::string> text = core::read_file(path);
    if (!text) throw NotFoundError("Не найден файл данных выпуска: " + path.string());
    std::optional<core::Json> parsed = core::try_parse_json(*text);
    if (!parsed || !parsed->is_object())
        throw IntegrityError("Файл данных выпуска повреждён (ожидался объект JSON): " + path.string());
    const core::Json* version = core::member(*parsed, "version");
    if (!version || !version->is_string() || !valid_release_version(version->get_ref<const std::string&>()))
        throw ValueError("В файле данных выпуска нет правильной версии: " + path.string());
    return *parsed;
}

const core::Json& METADATA() {
    static const core::Json metadata = load_release_metadata(resource("release.json"));
    return metadata;
}

const std::string& CURRENT_VERSION() {
    static const std::string version = METADATA().at("version").get<std::string>();
    return version;
}

bool feature_enabled_in(const fs::path& flags_file, std::string_view name) {
    try {
        std::optional<std::string> text = core::read_file(flags_file);
        if (!text) throw NotFoundError("missing");
        std::optional<core::Json> flags = core::try_parse_json(*text);
        if (!flags || !flags->is_object()) throw ValueError("not a JSON object");
        const core::Json* channel = core::member(*flags, staging_environment() ? "staging" : "playerRc");
        if (!channel) return false;
        const core::Json* value = core::member(*channel, name);
        return value && value->is_boolean() && value->get<bool>();
    } catch (const std::exception& e) {
        core::log_line("feature flags file " + flags_file.string() + " is unusable (" + e.what() +
                       "); every flag reads off");
        return false;
    }
}

bool feature_enabled(std::string_view name) {
    if (std::optional<bool> development = development_feature(name)) return *development;
    return feature_enabled_in(resource("rc-feature-flags.json"), name);
}

}  // namespace korva::app
