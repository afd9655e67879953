#include "app/java_discovery.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <regex>
#include <set>
#include <system_error>

#include "app/platform.h"
#include "core/ascii.h"
#include "core/environment.h"
#include "core/path_text.h"
#include "core/process.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace korva::app {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

bool all_digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// The probe's answer: what it wrote to error output (where `java -version` writes), or its
// standard output when that is empty. Nothing when it could not run in time.
std::optional<std::string> version_banner(const fs::path& executable, std::chrono::milliseconds limit) {
    try {
        core::RunResult result =
            core::run_captured({core::utf8_of(executable), "-version"}, limit, hidden_process_kwargs());
        return result.errors.empty() ? result.output : result.errors;
    } catch (const std::exception&) {
        return std::nullopt;  // not startable, or killed at its time limit
    }
}

std::optional<fs::path> env_path(std::string_view name) {
    std::optional<std::string> value = core::env(name);
    if (!value || value->empty()) return std::nullopt;
    return core::path_from_utf8(*value);
}

std::optional<fs::path> on_search_path(std::string_view program) {
    std::optional<std::string> search = core::env("PATH");
    if (!search) return std::nullopt;
#ifdef _WIN32
    const char separator = ';';
    std::string name = std::string(program) + ".exe";
#else
    const char separator = ':';
    std::string name(program);
#endif
    std::size_t start = 0;
    while (start <= search->size()) {
        std::size_t end = search->find(separator, start);
        if (end == std::string::npos) end = search->size();
        std::string directory = search->substr(start, end - start);
        start = end + 1;
        if (directory.empty()) continue;
        fs::path candidate = core::path_from_utf8(directory) / name;
        std::error_code error;
        if (!fs::is_regular_file(candidate, error)) continue;
#ifndef _WIN32
        fs::perms perms = fs::status(candidate, error).permissions();
        if ((perms & (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec)) == fs::perms::none)
            continue;
#endif
        return candidate;
    }
    return std::nullopt;
}

// A root and each of its subdirectories as homes; `below` is the part of a subdirectory that
// holds the home (macOS bundles keep it in Contents/Home).
void add_root(std::vector<fs::path>& homes, const fs::path& root, const fs::path& below = {}) {
    std::error_code error;
    if (!fs::is_directory(root, error)) return;
    homes.push_back(root);
    std::vector<fs::path> children;
    for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        std::error_code kind_error;
        if (it->is_directory(kind_error)) children.push_back(it->path());
    }
    // Sorted so two runs on one machine choose the same runtime.
    std::sort(children.begin(), children.end());
    for (const fs::path& child : children) homes.push_back(below.empty() ? child : child / below);
}

#ifdef _WIN32
// A text value of `subkey` below `key`; nothing when it is missing or not text. An expandable
// value comes expanded.
std::optional<std::wstring> registry_text(HKEY key, const std::wstring& subkey, const wchar_t* name) {
    wchar_t value[1024];
    DWORD size = sizeof(value);
    if (::RegGetValueW(key, subkey.c_str(), name, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return std::wstring(value);
}

// The names of the subkeys of `key`, in the registry's order.
std::vector<std::wstring> registry_subkeys(HKEY key) {
    std::vector<std::wstring> names;
    for (DWORD index = 0;; ++index) {
        wchar_t name[256];  // the longest key name the registry allows, and its NUL
        DWORD length = 256;
        if (::RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.emplace_back(name, length);
    }
    return names;
}

// The homes that Java installers record in the registry, in both its views. Oracle's layout
// (and the JavaSoft keys other builds write for compatibility) holds JavaHome under each version;
// the OpenJDK builds' own installers hold the home as Path under <version>\<jvm>\MSI, where <jvm>
// is hotspot or openj9.
void add_registry_homes(std::vector<fs::path>& homes) {
    struct Layout {
        const wchar_t* key;
        bool msi;
    };
    const Layout layouts[] = {
        {L"SOFTWARE\\JavaSoft\\JDK", false},        {L"SOFTWARE\\JavaSoft\\Java Development Kit", false},
        {L"SOFTWARE\\JavaSoft\\JRE", false},        {L"SOFTWARE\\JavaSoft\\Java Runtime Environment", false},
        {L"SOFTWARE\\Eclipse Adoptium\\JDK", true}, {L"SOFTWARE\\Eclipse Adoptium\\JRE", true},
        {L"SOFTWARE\\AdoptOpenJDK\\JDK", true},     {L"SOFTWARE\\AdoptOpenJDK\\JRE", true},
        {L"SOFTWARE\\Microsoft\\JDK", true}};
    for (const Layout& layout : layouts) {
        for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
            HKEY key = nullptr;
            if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, layout.key, 0, KEY_READ | view, &key) != ERROR_SUCCESS) continue;
            for (const std::wstring& version : registry_subkeys(key)) {
                if (!layout.msi) {
                    if (auto home = registry_text(key, version, L"JavaHome")) homes.emplace_back(*home);
                    continue;
                }
                HKEY version_key = nullptr;
                if (::RegOpenKeyExW(key, version.c_str(), 0, KEY_READ | view, &version_key) != ERROR_SUCCESS) continue;
                for (const std::wstring& jvm : registry_subkeys(version_key))
                    if (auto home = registry_text(version_key, jvm + L"\\MSI", L"Path")) homes.emplace_back(*home);
                ::RegCloseKey(version_key);
            }
            ::RegCloseKey(key);
        }
    }
}
#endif

std::vector<fs::path> installation_homes() {
    std::vector<fs::path> homes;
#if defined(_WIN32)
    add_registry_homes(homes);
    std::string drive = core::env("SystemDrive").value_or("C:");
    if (drive.empty()) drive = "C:";
    add_root(homes, core::path_from_utf8(drive + "\\Java"));
    add_root(homes, core::path_from_utf8(drive + "\\ProgramData\\Oracle\\Java"));
    for (const char* variable : {"ProgramFiles", "ProgramFiles(x86)", "ProgramW6432"}) {
        std::optional<fs::path> base = env_path(variable);
        if (!base) continue;
        for (const char* vendor :
             {"Java", "Eclipse Adoptium", "AdoptOpenJDK", "Microsoft", "Amazon Corretto", "BellSoft", "Zulu", "Semeru"})
            add_root(homes, *base / vendor);
    }
#elif defined(__APPLE__)
    add_root(homes, "/Library/Java/JavaVirtualMachines", "Contents/Home");
    if (std::optional<fs::path> home = env_path("HOME"))
        add_root(homes, *home / "Library/Java/JavaVirtualMachines", "Contents/Home");
#else
    for (const char* root : {"/usr/lib/jvm", "/usr/java", "/opt/java"}) add_root(homes, root);
    if (std::optional<fs::path> home = env_path("HOME")) add_root(homes, *home / ".jdks");
#endif
    return homes;
}

// The case-normalised form two spellings of one file share (Windows names ignore case).
std::string seen_key(const fs::path& resolved) {
#ifdef _WIN32
    return core::ascii_lower(core::utf8_of(resolved));
#else
    return resolved.string();
#endif
}

}  // namespace

std::optional<int> parse_java_major(std::string_view banner) {
    static const std::regex pattern(R"(version\s+"([^"\s]+))", std::regex::icase);
    std::match_results<std::string_view::const_iterator> match;
    if (!std::regex_search(banner.begin(), banner.end(), match, pattern)) return std::nullopt;
    std::string version = match[1].str();
    std::string first = version.substr(0, version.find('.'));
    std::string part = first;
    if (first == "1") {
        std::size_t start = version.find('.');
        if (start == std::string::npos) return std::nullopt;
        std::size_t end = version.find('.', start + 1);
        part = version.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
    }
    if (!all_digits(part) || part.size() > 4) return std::nullopt;
    return std::stoi(part);
}

std::optional<int> java_major(const fs::path& executable) {
    std::optional<std::string> banner = version_banner(executable, 5s);
    if (!banner) return std::nullopt;
    return parse_java_major(*banner);
}

fs::path java_executable(std::string_view value) {
    std::string text(value);
    if (!text.empty() && text[0] == '~') {
        if (std::optional<std::string> home = core::env("HOME"); home && (text.size() == 1 || text[1] == '/'))
            text = *home + text.substr(1);
    }
    fs::path path = core::path_from_utf8(text);
    std::string name = core::ascii_lower(core::utf8_of(path.filename()));
    if (name == "javaw.exe" || name == "java" || name == "java.exe") return path;
#ifdef _WIN32
    return path / "bin" / "java.exe";
#else
    return path / "bin" / "java";
#endif
}

std::vector<fs::path> java_candidates() {
    std::vector<fs::path> candidates;
    for (const char* variable : {"KORVA_JAVA_HOME", "JAVA_HOME", "JDK_HOME"}) {
        if (std::optional<std::string> value = core::env(variable); value && !value->empty())
            candidates.push_back(java_executable(*value));
    }
    if (std::optional<fs::path> found = on_search_path("java")) candidates.push_back(*found);
#ifdef __APPLE__
    // The system's own answer for 21 goes first; the Homebrew kegs are 21 as well.
    try {
        core::RunResult result =
            core::run_captured({"/usr/libexec/java_home", "-v", "21"}, 5s, hidden_process_kwargs());
        std::string home = result.output;
        while (!home.empty() && std::isspace(static_cast<unsigned char>(home.back()))) home.pop_back();
        while (!home.empty() && std::isspace(static_cast<unsigned char>(home.front()))) home.erase(0, 1);
        if (result.exit_code == 0 && !home.empty()) candidates.insert(candidates.begin(), java_executable(home));
    } catch (const std::exception&) {
    }
    candidates.emplace_back("/opt/homebrew/opt/openjdk@21/bin/java");
    candidates.emplace_back("/usr/local/opt/openjdk@21/bin/java");
#endif
    for (const fs::path& home : installation_homes()) candidates.push_back(java_executable(core::utf8_of(home)));
    return candidates;
}

std::optional<fs::path> find_java(int required_major) {
    std::set<std::string> seen;
    for (const fs::path& candidate : java_candidates()) {
        std::error_code error;
        fs::path resolved = fs::canonical(candidate, error);
        if (error) continue;
        if (!seen.insert(seen_key(resolved)).second) continue;
        if (!fs::is_regular_file(resolved, error)) continue;
        if (java_major(resolved) == required_major) return resolved;
    }
    return std::nullopt;
}

std::optional<fs::path> find_java_21() {
    return find_java(JAVA_REQUIRED_MAJOR);
}

std::string detect_java_label(const std::string& preferred) {
    std::optional<fs::path> java;
    if (!preferred.empty())
        java = core::path_from_utf8(preferred);
    else
        java = find_java_21();
    if (!java) return "Java не найдена";
    std::optional<std::string> banner = version_banner(*java, 3s);
    if (!banner || banner->empty()) return "Java найдена";
    std::string first_line = banner->substr(0, banner->find('\n'));
    std::size_t quote = first_line.find('"');
    if (quote == std::string::npos) return "Java найдена";
    std::string version = first_line.substr(quote + 1);
    version = version.substr(0, version.find_first_of("\" "));
    if (!version.empty() && version.back() == '\r') version.pop_back();
    return version.empty() ? "Java найдена" : "Java " + version + " ✓";
}

std::future<std::optional<fs::path>> find_java_async(int required_major) {
    return run_in_background([required_major] { return find_java(required_major); });
}

std::future<std::string> detect_java_label_async(std::string preferred) {
    return run_in_background([preferred = std::move(preferred)] { return detect_java_label(preferred); });
}

}  // namespace korva::app
