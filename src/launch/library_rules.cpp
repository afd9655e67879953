#include "launch/library_rules.h"

#include <regex>

#include "app/platform.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/utsname.h>
#endif

namespace korva::launch {

using core::Json;

namespace {

std::string os_version() {
#ifdef _WIN32
    // The version the metadata's patterns are written for ("^10\\."), not the compatibility one
    // GetVersionEx reports to unmanifested programs.
    using RtlGetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    // Through the generic function type, the one cast between function types that says it
    // changes the signature on purpose.
    FARPROC found = ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion");
    if (auto get = reinterpret_cast<RtlGetVersion>(reinterpret_cast<void (*)()>(found))) get(&info);
    return std::to_string(info.dwMajorVersion) + "." + std::to_string(info.dwMinorVersion);
#else
    struct utsname name {};
    return ::uname(&name) == 0 ? name.release : "";
#endif
}

bool arch_matches(const std::string& wanted, const std::string& ours) {
    if (wanted == ours) return true;
    if (ours == "x86_64") return wanted == "amd64" || wanted == "x64";
    if (ours == "arm64") return wanted == "aarch64";
    return false;
}

bool os_matches(const Json& os, const RuleContext& context) {
    if (!os.is_object()) return false;
    for (const auto& [key, value] : os.items()) {
        if (!value.is_string()) return false;
        const std::string wanted = value.get<std::string>();
        if (key == "name") {
            if (wanted != context.os_name) return false;
        } else if (key == "arch") {
            if (!arch_matches(wanted, context.os_arch)) return false;
        } else if (key == "version") {
            // Patterns come from metadata we checked by digest; a short bound keeps a bad one
            // from costing more than a refusal.
            if (wanted.size() > 200) return false;
            try {
                if (!std::regex_search(context.os_version, std::regex(wanted))) return false;
            } catch (const std::regex_error&) {
                return false;
            }
        } else {
            return false;
        }
    }
    return true;
}

bool features_match(const Json& features, const RuleContext& context) {
    if (!features.is_object()) return false;
    for (const auto& [name, value] : features.items()) {
        if (!value.is_boolean()) return false;
        auto found = context.features.find(name);
        bool ours = found != context.features.end() && found->second;
        if (ours != value.get<bool>()) return false;
    }
    return true;
}

}  // namespace

RuleContext current_rule_context() {
    RuleContext context;
    std::string platform = app::platform_id();
    context.os_name = platform == "macos" ? "osx" : platform;
    context.os_arch = app::architecture_id() == "arm64" ? "arm64" : "x86_64";
    context.os_version = os_version();
    return context;
}

bool rules_allow(const Json& rules, const RuleContext& context) {
    if (rules.is_null()) return true;
    if (!rules.is_array()) return false;
    if (rules.empty()) return true;
    bool allowed = false;
    for (const Json& rule : rules) {
        if (!rule.is_object()) continue;
        std::string action = core::string_or(rule, "action");
        if (action != "allow" && action != "disallow") continue;
        if (const Json* os = core::member(rule, "os"); os && !os_matches(*os, context)) continue;
        if (const Json* features = core::member(rule, "features"); features && !features_match(*features, context))
            continue;
        allowed = action == "allow";
    }
    return allowed;
}

}  // namespace korva::launch
