#include "app/platform.h"

#include <algorithm>
#include <cctype>

#include "core/environment.h"
#include "core/errors.h"
#include "core/path_text.h"

#ifdef _WIN32
#include <windows.h>
// windows.h first: shellapi.h takes its types from it.
#include <shellapi.h>
#else
#include <sys/utsname.h>
#endif

namespace korva::app {

namespace fs = std::filesystem;

std::string platform_id() {
#if defined(_WIN32)
    return "windows";
#elif defined(__APPLE__)
    return "macos";
#else
    return "linux";
#endif
}

std::string architecture_for_machine(std::string_view machine) {
    std::string lower(machine);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower == "arm64" || lower == "aarch64" ? "arm64" : "x64";
}

std::string architecture_id() {
#ifdef _WIN32
    SYSTEM_INFO info{};
    ::GetNativeSystemInfo(&info);
    return architecture_for_machine(info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_ARM64 ? "arm64" : "amd64");
#else
    struct utsname name {};
    if (::uname(&name) != 0) return "x64";
    return architecture_for_machine(name.machine);
#endif
}

std::optional<fs::path> xdg_directory(std::string_view variable) {
    std::optional<std::string> value = core::env(variable);
    if (!value || value->empty()) return std::nullopt;
    fs::path dir(*value);
    // A relative value would put the files wherever the launcher happened to be started.
    if (!dir.is_absolute()) return std::nullopt;
    return dir;
}

core::ProcessOptions hidden_process_kwargs(std::uint32_t additional_flags) {
    core::ProcessOptions options;
    options.hidden = true;  // the process layer adds CREATE_NO_WINDOW and SW_HIDE on Windows
    options.windows_creation_flags = additional_flags;
    return options;
}

void open_in_file_manager(const fs::path& path) {
    // Absolute and normalised: a relative name could start with "-" and read as an option.
    fs::path resolved = fs::weakly_canonical(fs::absolute(path));
#ifdef _WIN32
    HINSTANCE result = ::ShellExecuteW(nullptr, L"open", resolved.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    if (reinterpret_cast<INT_PTR>(result) <= 32) throw RuntimeError("Cannot open " + core::utf8_of(resolved));
#else
#ifdef __APPLE__
    const char* opener = "open";
#else
    const char* opener = "xdg-open";
#endif
    core::ProcessOptions options;
    options.hidden = false;  // the file manager is meant to be seen
    // Not waited for: the process layer reaps it when it ends.
    core::Process::start({opener, resolved.string()}, options);
#endif
}

}  // namespace korva::app
