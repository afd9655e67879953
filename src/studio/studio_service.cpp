// Loading and saving projects, their pack files, and classifying their mods.

#include "studio/studio_service.h"

#include <algorithm>
#include <set>
#include <utility>

#include "core/atomic_files.h"
#include "core/errors.h"
#include "core/file_transaction.h"
#include "core/limits.h"
#include "core/path_policy.h"
#include "core/path_text.h"
#include "core/pinned_directory.h"
#include "core/staged_file.h"
#include "core/timestamp.h"
#include "instances/safe_files.h"
#include "studio/mod_metadata.h"
#include "studio/project.h"
#include "studio/sides.h"

namespace korva::studio {

namespace fs = std::filesystem;
using core::Json;

namespace {

bool is_side(std::string_view side) {
    return std::find(SIDES.begin(), SIDES.end(), side) != SIDES.end();
}

// The project file's text, or nothing when there is none; never more than MAX_PROJECT_BYTES.
std::optional<std::string> read_project_file(const fs::path& file) {
    // A missing file is not an error: load then answers the default project.
    if (core::entry_kind(file) == core::EntryKind::missing) return std::nullopt;
    const core::PinnedDirectory folder(file.parent_path());
    core::FileHandle handle = core::open_regular_file(folder, core::utf8_of(file.filename()));
    core::FileSource source(handle.get(), core::utf8_of(file));
    try {
        // The read goes through the file opened in its pinned parent folder and is capped at
        // MAX_PROJECT_BYTES, which is 4 MiB.
        return core::read_limited(source, MAX_PROJECT_BYTES);
    } catch (const ValueError&) {
        // The limit's generic ValueError is replaced with the project-specific message.
        throw ValueError("Слишком большие метаданные проекта");
    }
}

std::vector<instances::SafeFile> pack_files(const fs::path& directory) {
    return instances::safe_files(directory, PACK_DIRS);
}

}  // namespace

std::string digest(const fs::path& path) {
    return core::file_transaction::digest(path);
}

StudioService::StudioService(const instances::InstanceService& instances, Capabilities capabilities)
    : instances_(instances), capabilities_(std::move(capabilities)) {}

Capabilities StudioService::capabilities() const {
    // The capabilities are copied under the lock, so an operation keeps the set it started with
    // even if set_capabilities replaces it meanwhile.
    std::lock_guard lock(capabilities_lock_);
    return capabilities_;
}

void StudioService::set_capabilities(Capabilities capabilities) {
    std::lock_guard lock(capabilities_lock_);
    capabilities_ = std::move(capabilities);
}

Json StudioService::load(std::string_view id) const {
    capabilities().require_creator();
    const instances::UserInstance instance = instances_.load(id);
    const fs::path file = core::checked_path(instances_.path_for(id), PROJECT_FILE);
    const std::optional<std::string> text = read_project_file(file);
    if (!text) return default_project(instance);
    const std::optional<Json> project = core::try_parse_json(*text);
    // Unparseable text gets the same message that check_metadata gives for an object that is no
    // project.
    if (!project) throw ValueError("Некорректные метаданные проекта");
    check_metadata(*project);
    return *project;
}

void StudioService::save(std::string_view id, const Json& project) const {
    capabilities().require("can_edit_project");
    // The result is discarded, so this call matters only for what it checks or throws before
    // anything is written.
    instances_.load(id);
    check_metadata(project);
    const std::string kind = core::string_or(project, "kind");
    // Unlike check_metadata, save requires kind: an absent kind is none of the three values and
    // fails.
    if (kind != "world" && kind != "server" && kind != "modpack") throw ValueError("Неизвестный тип проекта");
    if (const Json* sides = core::member(project, "mod_sides"))
        for (const auto& [file, side] : sides->items())
            if (!is_side(side.get<std::string>())) throw ValueError("Неизвестная классификация мода");
    Json draft = project;
    // Every save stamps draft status and the current UTC time over whatever the caller passed. The
    // file is then written through atomic_json.
    draft["status"] = "draft";
    draft["updated_at"] = core::utc_now();
    core::atomic_json(core::checked_path(instances_.path_for(id), PROJECT_FILE), draft);
}

Inventory StudioService::inventory(std::string_view id) const {
    capabilities().require_creator();
    const fs::path directory = instances_.path_for(id);
    Inventory inventory;
    // Keys are paths relative to the instance and values are the file digests; map order keeps the
    // keys sorted.
    for (const instances::SafeFile& file : pack_files(directory)) inventory[file.relative] = digest(file.path);
    return inventory;
}

ProjectChanges StudioService::changes(std::string_view id) const {
    const Json project = load(id);
    const Inventory current = inventory(id);
    Inventory baseline;
    if (const Json* stored = core::member(project, "baseline"))
        for (const auto& [path, hash] : stored->items()) baseline[path] = core::text_form(hash);
    ProjectChanges changes;
    for (const auto& [path, hash] : current) {
        const auto before = baseline.find(path);
        if (before == baseline.end())
            changes.added.push_back(path);
        else if (before->second != hash)
            changes.changed.push_back(path);
    }
    for (const auto& [path, hash] : baseline)
        if (!current.contains(path)) changes.removed.push_back(path);
    return changes;  // each sorted: both maps are ordered by path
}

ProjectStatistics StudioService::statistics(std::string_view id) const {
    const Json project = load(id);
    const instances::UserInstance instance = instances_.load(id);
    ProjectStatistics statistics;
    // files and bytes cover every pack file. mods counts every installed mod, while sides counts
    // only enabled ones.
    for (const instances::SafeFile& file : pack_files(instances_.path_for(id))) {
        ++statistics.files;
        statistics.bytes += file.size;
    }
    statistics.mods = static_cast<std::int64_t>(instance.installed_mods.size());
    // Every side is seeded with zero so that all five appear, even with no mods.
    for (std::string_view side : SIDES) statistics.sides[std::string(side)] = 0;
    for (const instances::InstalledMod& mod : instance.installed_mods)
        if (mod.enabled) ++statistics.sides[side_of(project, mod.filename)];
    return statistics;
}

Json StudioService::auto_classify(std::string_view id) const {
    Json project = load(id);
    const instances::UserInstance instance = instances_.load(id);
    const fs::path directory = instances_.path_for(id);
    // mod_sides is created before a reference to it is taken, so sides always points at an object.
    if (!project.contains("mod_sides")) project["mod_sides"] = Json::object();
    Json& sides = project["mod_sides"];
    for (const instances::InstalledMod& mod : instance.installed_mods) {
        // Mods that already have a side are left alone; only unknown ones are read from their JAR.
        if (side_of(project, mod.filename) != "unknown") continue;
        // A disabled mod's JAR is looked up under disabled_mods rather than mods.
        const fs::path file = core::checked_path(directory, (mod.enabled ? "mods/" : "disabled_mods/") + mod.filename);
        // A missing JAR, or an entry that is not a regular file, is skipped and stays unknown.
        if (core::entry_kind(file) != core::EntryKind::file) continue;
        const ModMetadata metadata = mod_metadata(file);
        if (metadata.side != "unknown") sides[mod.filename] = metadata.side;
    }
    // save re-checks the whole project. The sides answered are the same object that was saved.
    save(id, project);
    return sides;
}

void StudioService::classify(std::string_view id, const std::vector<std::string>& files, std::string_view side) const {
    Json project = load(id);
    // The side is checked after load, so load's own errors come first, and nothing is written
    // before either check.
    if (!is_side(side)) throw ValueError("Неизвестная классификация");
    const instances::UserInstance instance = instances_.load(id);
    std::set<std::string> known;
    for (const instances::InstalledMod& mod : instance.installed_mods) known.insert(mod.filename);
    // Every name is checked before any change, so one unknown file leaves the project unsaved.
    for (const std::string& file : files)
        if (!known.contains(file)) throw ValueError("Мод не найден: " + file);
    if (!project.contains("mod_sides")) project["mod_sides"] = Json::object();
    // A file listed twice is simply written twice with the same side.
    for (const std::string& file : files) project["mod_sides"][file] = side;
    save(id, project);
}

}  // namespace korva::studio
