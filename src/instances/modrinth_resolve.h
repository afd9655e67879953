#pragma once
// The resolution of a Modrinth project into an install plan over any source of version answers:
// the provider asks the API, the tests and the fuzz target answer from what they hold.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace korva::instances {

struct VersionSource {
    // The versions of a project for the game version and loader, newest first.
    std::function<std::vector<core::Json>(const std::string& project)> versions;
    // One version by its id.
    std::function<core::Json(const std::string& version_id)> version;
};

// Every version to install, each once, dependencies before the mods needing them, the project
// itself last; each carries "required_by". Throws ProviderError for a project without a
// compatible version or a dependency whose compatibility cannot be checked, "Слишком много
// зависимостей у мода <project>" once the plan has asked for MODRINTH_MAX_PLAN_REQUESTS answers,
// and what `source` throws.
std::vector<core::Json> resolve_plan(std::string_view project_id, std::string_view minecraft_version,
                                     std::string_view loader, const VersionSource& source);

}  // namespace korva::instances
