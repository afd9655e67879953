#pragma once
// The rules of Mojang's version metadata: a library, a JVM argument or a game argument applies
// when its rule list allows it for this operating system, processor and set of features.

#include <map>
#include <string>

#include "core/json.h"

namespace korva::launch {

struct RuleContext {
    std::string os_name;     // "windows", "osx" or "linux"
    std::string os_arch;     // "x86_64" or "arm64" (the launcher runs only 64-bit Java)
    std::string os_version;  // matched against the rules' os.version patterns
    std::map<std::string, bool> features;

    bool operator==(const RuleContext&) const = default;
};

// The context of the machine the launcher runs on, with no features set.
RuleContext current_rule_context();

// No rules allow; otherwise the last rule that matches decides, and none matching disallows.
// A rule matches when each of its os.name, os.arch, os.version (a pattern) and features agrees.
// Malformed rules (not objects, unknown actions, bad patterns) never match.
bool rules_allow(const core::Json& rules, const RuleContext& context);

}  // namespace korva::launch
