/*
 * Decides where an instance may live: paths are made absolute and normalised by text, and the
 * guarded folders are gathered from the program folder, the launcher's data folder, the home
 * folder and, on Windows, the system folders named by the environment. custom_target checks a
 * requested folder against those guarded folders with within and nested, then creates its parents,
 * holding the path to the path policy before and after. ensure_no_overlap separately compares a
 * candidate folder with every other registry entry, so the two checks together keep custom folders
 * apart from guarded and registered ones.
 */
#include "instances/locations.h"

#include "app/config.h"
#include "app/resources.h"
#include "core/environment.h"
#include "core/errors.h"
#include "core/path_policy.h"
#include "core/path_text.h"

namespace korva::instances {

namespace fs = std::filesystem;

namespace {

// Falls back to the path as given when it cannot be made absolute; lexically_normal only folds "."
// and ".." as text and resolves no links.
fs::path normal(const fs::path& path) {
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    return (ec ? path : absolute).lexically_normal();
}

fs::path home_folder() {
#ifdef _WIN32
    const std::optional<std::string> home = core::env("USERPROFILE");
#else
    const std::optional<std::string> home = core::env("HOME");
#endif
    // An unset or empty variable gives an empty path, which within never matches and custom_target
    // skips when comparing with home.
    return home && !home->empty() ? normal(core::path_from_utf8(*home)) : fs::path();
}

// Equal, inside or around: the two folders share files.
bool nested(const fs::path& a, const fs::path& b) {
    return within(a, b) || within(b, a);
}

}  // namespace

bool within(const fs::path& inner, const fs::path& outer) {
    if (outer.empty()) return false;
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
        // An outer path such as "/games/" ends in an empty element; stopping there lets "/games/x"
        // count as inside it.
        if (o->empty() && std::next(o) == outer.end()) break;  // a trailing separator
        // Compares whole components, so "/a/bc" is not within "/a/b", unlike a string prefix.
        if (i == inner.end() || *i != *o) return false;
    }
    return true;
}

GuardedFolders guarded_folders(const fs::path& store_root) {
    GuardedFolders guarded;
    guarded.store_root = normal(store_root);
    guarded.program_dir = normal(app::program_dir());
    guarded.app_data_dir = normal(app::app_data_dir());
    guarded.home = home_folder();
#ifdef _WIN32
    for (const char* name : {"WINDIR", "ProgramFiles", "ProgramFiles(x86)"})
        if (std::optional<std::string> value = core::env(name); value && !value->empty())
            guarded.system.push_back(normal(core::path_from_utf8(*value)));
#endif
    return guarded;
}

fs::path custom_target(std::string_view text, const GuardedFolders& guarded) {
    fs::path path = core::path_from_utf8(text);
    // Only "~" alone or "~/..." and "~\..." are expanded; "~name" stays as written and then fails
    // the absolute check.
    if (!text.empty() && text.front() == '~' && (text.size() == 1 || text[1] == '/' || text[1] == '\\'))
        path = guarded.home / core::path_from_utf8(text.size() > 2 ? text.substr(2) : std::string_view());
    if (!path.is_absolute()) throw ValueError("Для сборки требуется полный путь к папке");
    path = normal(path);
    // A normalised "/x/y/" keeps an empty last element; dropping it makes filename and parent_path
    // name the folder itself.
    if (!path.empty() && path.filename().empty()) path = path.parent_path();  // no trailing separator

    bool refused =
        path == path.root_path() || path.parent_path() == path || (!guarded.home.empty() && path == guarded.home);
    for (const fs::path& folder : {guarded.store_root, guarded.program_dir, guarded.app_data_dir})
        refused = refused || nested(path, folder);
    for (const fs::path& folder : guarded.system) refused = refused || within(path, folder);
    if (refused) throw ValueError("Нельзя использовать системную или домашнюю папку целиком");

    // Checked before its parents are made (so no folder is made through a link) and again after.
    const fs::path parent = path.parent_path();
    const std::string name = core::utf8_of(path.filename());
    core::checked_path(parent, name);
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec)
        throw FileSystemError(ec.value(), "Не удалось создать папку " + core::utf8_of(parent) + ": " + ec.message());
    core::checked_path(parent, name);
    return path;
}

void ensure_no_overlap(const fs::path& folder, const Registry& registry, std::string_view except_id) {
    const fs::path candidate = normal(folder);
    for (const auto& [id, registered] : registry)
        if (id != except_id && nested(candidate, normal(registered)))
            throw ValueError("Папка не должна совпадать или пересекаться с другой сборкой");
}

}  // namespace korva::instances
