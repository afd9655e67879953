/*
 * Turns archive member names into relative paths inside the new instance: member_parts normalizes
 * and validates a name, and import_target decides whether those parts are kept and where they
 * land.
 */
#include "instances/transfer_names.h"

#include <algorithm>

#include "core/errors.h"
#include "core/relative_path.h"
#include "instances/instance_store.h"

namespace korva::instances {

bool is_import_root(std::string_view part) {
    return std::find(IMPORT_FOLDERS.begin(), IMPORT_FOLDERS.end(), part) != IMPORT_FOLDERS.end() ||
           std::find(IMPORT_FILES.begin(), IMPORT_FILES.end(), part) != IMPORT_FILES.end() || part == RECORD_FILE;
}

std::vector<std::string> member_parts(std::string_view name) {
    std::string normal(name);
    std::replace(normal.begin(), normal.end(), '\\', '/');
    while (!normal.empty() && normal.back() == '/') normal.pop_back();
    std::vector<std::string> parts = core::relative_parts(normal);
    // The portable rules refuse these already; kept so that no later relaxation of them lets an
    // archive name a path outside the instance.
    const bool escapes = normal.front() == '/' || parts.front().find(':') != std::string::npos ||
                         std::find(parts.begin(), parts.end(), "..") != parts.end();
    if (escapes) throw ValueError("Небезопасный путь в архиве: " + std::string(name));
    return parts;
}

std::optional<std::string> import_target(std::vector<std::string> parts) {
    // Example: ["pack", "mods", "a.jar"] drops "pack" and lands at "mods/a.jar"; a lone part such
    // as ["readme.txt"] is never dropped and so is refused below.
    if (parts.size() > 1 && !is_import_root(parts.front())) parts.erase(parts.begin());
    if (parts.empty() || !is_import_root(parts.front()) || parts.back() == RECORD_FILE) return std::nullopt;
    std::string target = parts.front();
    for (std::size_t i = 1; i < parts.size(); ++i) target += "/" + parts[i];
    return target;
}

}  // namespace korva::instances
