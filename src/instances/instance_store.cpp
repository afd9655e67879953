/*
 * Manages the player's instances on disk. Each instance lives in a folder named by its id under
 * the store root or, when the registry maps the id elsewhere, in a custom folder, with its record
 * in RECORD_FILE. InstanceService resolves ids to folders through path_for, reads records with
 * read_record and writes them through write_record, which stamps the update time, install path and
 * schema. Most changing operations take the instance's recursive lock, then load, back up the
 * record, change files and record, save and append an audit line, in that order; registry edits
 * take the separate registry lock. list reads candidate folders on worker threads and rewrites
 * records stored in an older schema.
 */
#include "instances/instance_store.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <fstream>
#include <map>
#include <optional>
#include <set>

#include "core/ascii.h"
#include "core/atomic_files.h"
#include "core/errors.h"
#include "core/file_io.h"
#include "core/file_removal.h"
#include "core/path_policy.h"
#include "core/path_text.h"
#include "core/pinned_directory.h"
#include "core/timestamp.h"
#include "instances/instance_locks.h"
#include "instances/mod_files.h"
#include "instances/names.h"
#include "instances/parallel_work.h"
#include "instances/running_games.h"
#include "launch/loader_providers.h"

namespace korva::instances {

namespace fs = std::filesystem;
using core::Json;

namespace {

// Upper bound on the threads list uses to parse records.
constexpr unsigned MAX_READERS = 8;

// Creates the root first so that weakly_canonical can resolve it; if canonicalisation fails, the
// plain absolute path is used. root_ must match the form path_for and write_record build, because
// both compare parent paths with it.
fs::path resolved_root(const fs::path& root) {
    std::error_code ec;
    fs::create_directories(root, ec);
    if (ec) throw FileSystemError(ec.value(), "Не удалось создать каталог сборок " + core::utf8_of(root));
    fs::path canonical = fs::weakly_canonical(fs::absolute(root), ec);
    return ec ? fs::absolute(root) : canonical;
}

// A missing file becomes NotFoundError; malformed JSON or an unreadable record fails with whatever
// parse_json or record_from_json throws.
UserInstance read_record(const fs::path& directory, std::int64_t* stored_schema = nullptr) {
    const fs::path file = core::checked_path(directory, RECORD_FILE);
    std::optional<std::string> text = core::read_file(file);
    if (!text) throw NotFoundError("Файл сборки не найден: " + core::utf8_of(file));
    return record_from_json(core::parse_json(*text), stored_schema);
}

// "20250131-142305-123456": local date and time with microseconds.
std::string local_stamp() {
    const auto now = std::chrono::system_clock::now();
    // Only the sub-second part is kept: for example, 1738333385123456 microseconds since the epoch
    // gives 123456, printed as the last six digits.
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() % 1000000;
    // Room for six digits and the terminator.
    char micro_text[8];
    std::snprintf(micro_text, sizeof micro_text, "%06lld", static_cast<long long>(micros));
    return core::local_time_text(std::chrono::system_clock::to_time_t(now), "%Y%m%d-%H%M%S") + "-" + micro_text;
}

// Copies `relative` (a file or a folder tree) from `source` to `target` when it exists, every path
// on both sides held to the path policy, so a link anywhere fails the copy. Files keep their times.
void copy_entry(const fs::path& source, const fs::path& target, const std::string& relative) {
    // The source entry is held to the path policy first; a missing entry is skipped quietly, which
    // lets callers copy optional files.
    const fs::path from = core::checked_path(source, relative);
    // symlink_status is used so that a link is seen as a link and not followed.
    const fs::file_status status = fs::symlink_status(from);
    if (status.type() == fs::file_type::not_found) return;
    auto copy_file = [&](const fs::path& file, const std::string& rel) {
        const fs::path to = core::checked_path(target, rel);
        core::atomic_copy(file, to);
        std::error_code ec;
        // Copying the time is best effort: an error lands in ec and is ignored.
        fs::last_write_time(to, fs::last_write_time(file, ec), ec);
    };
    if (fs::is_regular_file(status)) return copy_file(from, relative);
    // The whole source tree is checked before any copying starts, and each entry is checked again
    // as the walk reaches it.
    core::checked_tree(source, relative);
    fs::create_directories(core::checked_path(target, relative));
    for (fs::recursive_directory_iterator it(from), end; it != end; ++it) {
        // Relative paths are joined with '/' to match the form used for top-level entries, so on
        // Windows the native separators are replaced first.
        std::string below = core::utf8_of(it->path().lexically_relative(from));
#ifdef _WIN32
        std::replace(below.begin(), below.end(), '\\', '/');
#endif
        const std::string rel = relative + "/" + below;
        core::checked_path(source, rel);
        if (it->is_directory())
            fs::create_directories(core::checked_path(target, rel));
        else if (it->is_regular_file())
            copy_file(it->path(), rel);
    }
}

// Every regular file below `folder` by its path relative to it, with its size.
std::map<std::string, std::uintmax_t> file_sizes(const fs::path& folder) {
    // Used to compare a copy with its source: equal maps mean the same set of files with the same
    // sizes, not necessarily the same bytes.
    std::map<std::string, std::uintmax_t> sizes;
    for (fs::recursive_directory_iterator it(folder), end; it != end; ++it)
        if (it->is_regular_file() && !it->is_symlink())
            sizes[it->path().lexically_relative(folder).generic_string()] = it->file_size();
    return sizes;
}

// Makes every folder of a copied tree durable, deepest first, so that no file is missing from
// its folder after a power cut once the source is gone.
void sync_tree(const fs::path& folder) {
    // The iterator yields parents before children; syncing in reverse makes each child durable
    // before the folder that names it.
    std::vector<fs::path> folders{folder};
    for (fs::recursive_directory_iterator it(folder), end; it != end; ++it)
        if (it->is_directory() && !it->is_symlink()) folders.push_back(it->path());
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) core::PinnedDirectory(*it).sync();
}

bool is_root_or_home(const fs::path& path, const GuardedFolders& guarded) {
    // True for a filesystem root, a path that is its own parent, or the guarded home folder when
    // one is known.
    return path == path.root_path() || path.parent_path() == path || (!guarded.home.empty() && path == guarded.home);
}

}  // namespace

// The guarded folders are derived from the resolved root; the target constructor resolves the root
// again for root_.
InstanceService::InstanceService(const fs::path& root) : InstanceService(root, guarded_folders(resolved_root(root))) {}

InstanceService::InstanceService(const fs::path& root, GuardedFolders guarded)
    : root_(resolved_root(root)), guarded_(std::move(guarded)) {
    // Puts the resolved root into the guarded set, so custom_target, which receives guarded_, also
    // sees the store root.
    guarded_.store_root = root_;
}

fs::path InstanceService::checked_custom(const fs::path& folder) const {
    return custom_target(core::utf8_of(folder), guarded_);
}

// Ids in the registry resolve to their custom folder, re-checked by checked_custom on every call;
// any other id maps to root_/<id>, and the parent comparison rejects a path that normalises
// anywhere else.
fs::path InstanceService::path_for(std::string_view id) const {
    check_instance_id(id);
    const Registry registry = read_registry(root_);
    if (auto custom = registry.find(std::string(id)); custom != registry.end()) return checked_custom(custom->second);
    const fs::path path = (root_ / fs::path(std::string(id))).lexically_normal();
    if (path.parent_path() != root_) throw ValueError("Путь выходит за каталог сборок");
    return path;
}

std::vector<UserInstance> InstanceService::list() const {
    const std::set<std::string> hidden = read_hidden(root_);
    const Registry registry = read_registry(root_);
    // Each candidate with the id its place gives it: a record carrying another id is a copy made
    // by hand and is left out, so no action on it reaches the instance it was copied from.
    std::vector<std::pair<std::string, fs::path>> places;
    std::error_code ec;
    // Folders directly under the root are candidates unless the registry also names them or they
    // are links; an iteration error ends the scan without failing the list.
    for (fs::directory_iterator it(root_, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = core::utf8_of(it->path().filename());
        if (registry.count(name) || !it->is_directory(ec) || it->is_symlink(ec)) continue;
        places.emplace_back(name, it->path());
    }
    // A registry entry with a malformed id or a folder that fails the custom-path check is skipped
    // instead of failing the whole list.
    for (const auto& [id, folder] : registry) {
        try {
            check_instance_id(id);
            places.emplace_back(id, checked_custom(folder));
        } catch (const std::exception&) {
        }
    }
    std::set<fs::path> seen;
    // Keeps the first claim on each folder; since root folders were added first, a root folder
    // wins over a registry entry pointing at the same place.
    std::erase_if(places, [&](const auto& place) { return !seen.insert(place.second).second; });
    // Parsing the records is most of the cost with many mods each: they are read on every core.
    std::vector<std::optional<std::pair<UserInstance, std::int64_t>>> read(places.size());
    std::atomic<std::size_t> next{0};
    // Workers take indices from the shared counter, so each place is read exactly once and its
    // result lands in its own slot without locking; an unreadable record leaves its slot empty.
    run_on_workers(worker_count(places.size(), MAX_READERS), [&](const std::atomic<bool>&) {
        for (std::size_t i = next++; i < places.size(); i = next++) {
            try {
                std::int64_t schema = SCHEMA_VERSION;
                UserInstance record = read_record(places[i].second, &schema);
                read[i].emplace(std::move(record), schema);
            } catch (const std::exception&) {
            }
        }
    });
    std::vector<UserInstance> instances;
    for (std::size_t i = 0; i < places.size(); ++i) {
        if (!read[i]) continue;
        auto& [record, schema] = *read[i];
        // Records whose id differs from their place, and hidden ones, are dropped here.
        if (record.id != places[i].first || hidden.count(record.id)) continue;
        try {
            // A record in an older schema is upgraded by rewriting it under its instance lock; if
            // the rewrite fails, that instance is left out of the result.
            if (schema < SCHEMA_VERSION) {
                std::lock_guard lock(instance_lock(record.id));
                write_record(record, places[i].second);
            }
            instances.push_back(std::move(record));
        } catch (const std::exception&) {
        }
    }
    // Newest first by comparing the updated_at text; stable_sort keeps scan order among equal
    // stamps.
    std::stable_sort(instances.begin(), instances.end(),
                     [](const UserInstance& a, const UserInstance& b) { return a.updated_at > b.updated_at; });
    return instances;
}

// Reads the record under the instance lock and refuses one whose id differs from the requested id.
// Jars in mods or disabled_mods that the record does not list are added and saved, so a plain load
// can write the record and the audit log.
UserInstance InstanceService::load(std::string_view id) const {
    std::lock_guard lock(instance_lock(id));
    const fs::path directory = path_for(id);
    UserInstance record = read_record(directory);
    if (record.id != id) throw ValueError("Идентификатор сборки не совпадает с каталогом");
    if (discover_local_mods(record, directory)) {
        write_record(record, directory);
        audit(id, "local_mods_discovered");
    }
    return record;
}

// The caller must hold the instance lock. The passed record itself is updated: its updated_at,
// install_path and schema_version change before it is written atomically.
void InstanceService::write_record(UserInstance& instance, const fs::path& directory) const {
    instance.updated_at = core::utc_now();
    std::error_code ec;
    fs::create_directories(directory, ec);
    if (ec) throw FileSystemError(ec.value(), "Не удалось создать папку сборки " + core::utf8_of(directory));
    // Recomputed on every write instead of trusted from the record: empty for a folder directly
    // under root_, the folder's path otherwise.
    instance.install_path = directory.parent_path() == root_ ? std::string() : core::utf8_of(directory);
    instance.schema_version = SCHEMA_VERSION;
    core::atomic_json(core::checked_path(directory, RECORD_FILE), record_json(instance));
}

// The folder is resolved afresh through path_for, so a record saved after a relocation lands at
// its new place.
void InstanceService::save(UserInstance& instance) const {
    std::lock_guard lock(instance_lock(instance.id));
    write_record(instance, path_for(instance.id));
}

// The lock is recursive, so load and save can take it again; holding it across all three steps
// keeps other callers in this process from interleaving their changes.
UserInstance InstanceService::update(std::string_view id, const std::function<void(UserInstance&)>& change) const {
    std::lock_guard lock(instance_lock(id));
    UserInstance record = load(id);
    change(record);
    save(record);
    return record;
}

// Read-modify-write of the registry under registry_lock; an existing entry for the id is replaced.
void InstanceService::add_to_registry(const std::string& id, const fs::path& folder) const {
    std::lock_guard lock(registry_lock());
    Registry registry = read_registry(root_);
    registry[id] = folder;
    write_registry(root_, registry);
}

// The registry is written only if the id was present.
void InstanceService::drop_from_registry(std::string_view id) const {
    std::lock_guard lock(registry_lock());
    Registry registry = read_registry(root_);
    if (registry.erase(std::string(id))) write_registry(root_, registry);
}

// Name, Minecraft version, loader and loader version are all validated before anything touches
// disk; the loader text is trimmed and lower-cased, so " Fabric " becomes "fabric".
UserInstance InstanceService::create(std::string_view name, std::string_view minecraft_version,
                                     std::string_view loader_text, std::string_view loader_version,
                                     std::string_view install_path, std::string_view state) const {
    UserInstance record;
    record.state = std::string(state);
    record.name = instance_name(name);
    const std::string loader = core::ascii_lower(core::ascii_trim(loader_text));
    check_minecraft_version(minecraft_version);
    if (std::find(VALID_LOADERS.begin(), VALID_LOADERS.end(), loader) == VALID_LOADERS.end())
        throw ValueError("Неизвестный загрузчик");
    // The loader provider normalises the version; an empty result is accepted only for vanilla.
    record.loader_version = launch::loader_provider(loader).normalize(minecraft_version, loader_version);
    if (loader != "vanilla" && record.loader_version.empty())
        throw ValueError("Для этой версии требуется указать версию загрузчика");
    check_loader_version(record.loader_version);
    record.id = new_instance_id();
    record.minecraft_version = std::string(minecraft_version);
    record.loader = loader;
    record.created_at = core::utc_now();

    std::lock_guard lock(instance_lock(record.id));
    fs::path directory = root_ / record.id;
    // A custom folder must pass custom_target, not overlap a registered instance, and be missing
    // or empty. It is registered before the folders are made, so that audit, which resolves
    // through path_for, finds it.
    if (!install_path.empty()) {
        directory = custom_target(install_path, guarded_);
        ensure_no_overlap(directory, read_registry(root_), record.id);
        std::error_code ec;
        if (fs::exists(directory, ec) && !fs::is_empty(directory, ec))
            throw ValueError("Выбранная папка уже содержит файлы");
        add_to_registry(record.id, directory);
    }
    try {
        for (std::string_view folder : INSTANCE_DIRS) fs::create_directories(core::checked_path(directory, folder));
        write_record(record, directory);
        audit(record.id, "instance_created", Json{{"name", record.name}});
    } catch (...) {
        // Nothing of a failed creation stays: its registry entry would name a folder with no record.
        if (!install_path.empty()) drop_from_registry(record.id);
        throw;
    }
    return record;
}

// Moves an instance to a custom folder, either copying its files there or starting an empty one.
// Under the instance lock it checks that the game is not running and that the target is a valid
// custom folder, overlaps no other instance, is not nested with the source and is missing or
// empty. The record is backed up before anything is changed.
UserInstance InstanceService::relocate(std::string_view id, std::string_view destination, bool move_files) const {
    std::lock_guard lock(instance_lock(id));
    ensure_not_running(path_for(id));
    UserInstance record = load(id);
    const fs::path source = path_for(id);
    const fs::path target = custom_target(destination, guarded_);
    ensure_no_overlap(target, read_registry(root_), id);
    // When the target is the current folder, nothing is written, backed up or audited.
    if (source == target) return record;
    if (within(target, source) || within(source, target))
        throw ValueError("Новая и старая папки не должны находиться одна внутри другой");
    std::error_code ec;
    if (fs::exists(target, ec) && !fs::is_empty(target, ec)) throw ValueError("Новая папка уже содержит файлы");
    backup_manifest(id, "before-path-change");

    const Registry before = read_registry(root_);
    const fs::path parent = target.parent_path();
    const std::string target_name = core::utf8_of(target.filename());
    if (move_files) {
        // Files are copied into a randomly named sibling of the target and renamed into place only
        // after the copy is verified and synced, so the target never holds a partial copy.
        const std::string staging_name = target_name + ".korva-moving-" + core::random_hex(32);
        const fs::path staging = core::checked_path(parent, staging_name);
        if (fs::exists(fs::symlink_status(staging)))
            throw FileSystemError(EEXIST, "Папка уже существует: " + core::utf8_of(staging));
        try {
            fs::create_directories(staging);
            for (const fs::directory_entry& entry : fs::directory_iterator(source))
                copy_entry(source, staging, core::utf8_of(entry.path().filename()));
            // A file that is missing, extra or of a different size in the copy aborts the move
            // before the source is touched.
            if (file_sizes(source) != file_sizes(staging))
                throw ValueError("Проверка скопированных файлов не пройдена");
            sync_tree(staging);
            const core::PinnedDirectory pinned_parent(parent);
            if (fs::exists(target, ec)) pinned_parent.remove_directory(target_name);  // empty, checked above
            pinned_parent.rename_entry(staging_name, target_name);
        } catch (...) {
            std::error_code ignored;
            // On any failure the staging copy is removed; the source and the registry are left as
            // they were.
            fs::remove_all(staging, ignored);
            throw;
        }
        // The source is deleted only after the registry points at the target, so a failure in
        // between leaves two copies rather than none.
        add_to_registry(record.id, target);
        core::remove_owned_tree(source.parent_path(), core::utf8_of(source.filename()));
    } else {
        // The record is written at the target before the registry points there, and the old entry
        // comes back when switching fails, so the instance is never without a record.
        try {
            for (std::string_view folder : INSTANCE_DIRS) fs::create_directories(core::checked_path(target, folder));
            // Without moving, the target starts with no files, so the mod list is cleared and the
            // state set to match.
            record.installed_mods.clear();
            record.state = "ready";
            write_record(record, target);
            add_to_registry(record.id, target);
        } catch (...) {
            std::lock_guard registry(registry_lock());
            write_registry(root_, before);
            throw;
        }
    }
    // load now resolves to the target and picks up any jars found there; the second save rewrites
    // install_path for the new place.
    UserInstance moved = load(id);
    save(moved);
    audit(id, "instance_path_changed",
          Json{{"from", core::utf8_of(source)}, {"to", core::utf8_of(target)}, {"moved", move_files}});
    return moved;
}

// The name is validated before the lock is taken, so a bad name fails without reading the record.
UserInstance InstanceService::rename(std::string_view id, std::string_view name) const {
    const std::string trimmed = instance_name(name);
    std::lock_guard lock(instance_lock(id));
    UserInstance record = load(id);
    backup_manifest(id, "before-rename");
    record.name = trimmed;
    save(record);
    audit(id, "instance_renamed", Json{{"name", trimmed}});
    return record;
}

// Creates a fresh instance under the store root with the source's game and loader versions, then
// copies the standard folders, two settings files, the launch settings and the mod list. If any
// step after creation fails, the new instance is removed and the original error is rethrown.
UserInstance InstanceService::duplicate(std::string_view id, std::string_view name) const {
    const UserInstance source = load(id);
    const std::string trimmed(core::ascii_trim(name));
    // A blank name gives the source's name with a suffix; otherwise the trimmed name is passed on.
    UserInstance copy = create(trimmed.empty() ? name_with_suffix(source.name, " — копия") : trimmed,
                               source.minecraft_version, source.loader, source.loader_version);
    try {
        std::lock_guard lock(instance_lock(copy.id));
        const fs::path from = path_for(source.id);
        const fs::path to = path_for(copy.id);
        for (std::string_view folder : INSTANCE_DIRS) copy_entry(from, to, std::string(folder));
        for (const char* file : {"options.txt", "servers.dat"}) copy_entry(from, to, file);
        // Reloading lets discover_local_mods see the copied jars; the mod list is then replaced by
        // the source's own before saving.
        copy = load(copy.id);
        copy.memory_mb = source.memory_mb;
        copy.min_memory_mb = source.min_memory_mb;
        copy.java_path = source.java_path;
        copy.jvm_args = source.jvm_args;
        copy.icon = source.icon;
        copy.banner = source.banner;
        copy.resolution_width = source.resolution_width;
        copy.resolution_height = source.resolution_height;
        copy.installed_mods = source.installed_mods;
        save(copy);
        audit(copy.id, "instance_duplicated", Json{{"source", source.id}});
    } catch (...) {
        try {
            remove(copy.id);
        } catch (const std::exception&) {
        }
        throw;
    }
    return copy;
}

// The folder is resolved under the instance lock; the caller owns the returned RunningGame.
std::unique_ptr<RunningGame> InstanceService::mark_running(std::string_view id) const {
    std::lock_guard lock(instance_lock(id));
    return std::make_unique<RunningGame>(path_for(id));
}

// Refuses a running instance, the store root, a filesystem root, the home folder, and a folder
// nested with another listed instance. A folder that is already gone only has its registry entry
// dropped.
void InstanceService::remove(std::string_view id) const {
    std::lock_guard lock(instance_lock(id));
    ensure_not_running(path_for(id));
    const fs::path directory = path_for(id);
    if (directory == root_ || is_root_or_home(directory, guarded_)) throw ValueError("Нельзя удалить корневую папку");
    // Only instances that list returns are compared, so hidden ones and those whose records fail
    // to read are not checked for nesting.
    for (const UserInstance& other : list()) {
        if (other.id == id) continue;
        const fs::path other_dir = path_for(other.id);
        if (within(directory, other_dir) || within(other_dir, directory))
            throw ValueError("Папки сборок не должны быть вложены друг в друга");
    }
    std::error_code ec;
    if (fs::exists(directory, ec))
        core::remove_owned_tree(directory.parent_path(), core::utf8_of(directory.filename()));
    drop_from_registry(id);
}

// Hides an instance from list without deleting anything; the load first requires the instance to
// exist with a readable record.
void InstanceService::forget(std::string_view id) const {
    load(id);
    std::lock_guard lock(registry_lock());
    std::set<std::string> hidden = read_hidden(root_);
    hidden.insert(std::string(id));
    write_hidden(root_, hidden);
}

// Appends one JSON line per action to the instance's operation log, replacing invalid UTF-8
// instead of failing. Details that are not an object are logged as an empty object, and a stream
// failure after the flush throws.
void InstanceService::audit(std::string_view id, std::string_view action, const Json& details) const {
    std::lock_guard lock(instance_lock(id));
    const fs::path directory = path_for(id);
    fs::create_directories(core::checked_path(directory, ".korva"));
    const fs::path log = core::checked_path(directory, OPERATION_LOG);
    const Json line = {{"time", core::utc_now()},
                       {"action", std::string(action)},
                       {"details", details.is_object() ? details : Json::object()}};
    std::ofstream out(log, std::ios::binary | std::ios::app);
    out << line.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
    out.flush();
    if (!out) throw FileSystemError(EIO, "Не удалось дописать журнал сборки " + core::utf8_of(log));
}

fs::path InstanceService::backup_manifest(std::string_view id, std::string_view label) const {
    std::lock_guard lock(instance_lock(id));
    const fs::path directory = path_for(id);
    const fs::path record = core::checked_path(directory, RECORD_FILE);
    std::error_code ec;
    if (!fs::is_regular_file(record, ec)) throw NotFoundError("Файл сборки не найден: " + core::utf8_of(record));
    // Named by local stamp and label, for example 20250131-142305-123456-before-rename.json when
    // file_label keeps the label unchanged.
    const std::string name = local_stamp() + "-" + file_label(label, "backup") + ".json";
    const fs::path copy = core::checked_path(directory, std::string(MANIFEST_COPIES) + "/" + name);
    core::atomic_copy(record, copy);
    // Keeps the record's modification time on the copy; failure to copy the time is ignored.
    fs::last_write_time(copy, fs::last_write_time(record, ec), ec);
    audit(id, "manifest_backup", Json{{"file", name}});
    return copy;
}

// Checks the whole tree against the path policy, then sums the sizes of regular files that are not
// links; any iteration error throws. Saves are folders directly under saves, and a missing saves
// folder leaves the count at zero.
DiskSummary InstanceService::disk_summary(std::string_view id) const {
    DiskSummary summary;
    summary.path = path_for(id);
    core::checked_tree(summary.path.parent_path(), core::utf8_of(summary.path.filename()));
    std::error_code ec;
    for (fs::recursive_directory_iterator it(summary.path, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec) && !it->is_symlink(ec))
            summary.bytes += static_cast<std::int64_t>(it->file_size(ec));
    if (ec) throw FileSystemError(ec.value(), "Не удалось обойти папку сборки " + core::utf8_of(summary.path));
    const fs::path saves = summary.path / "saves";
    for (fs::directory_iterator it(saves, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_directory(ec) && !it->is_symlink(ec)) ++summary.saves;
    return summary;
}

// Moves a jar between mods and disabled_mods and updates every record entry with that file name.
// The name goes through safe_filename before paths are formed; a file absent from the source
// folder throws NotFoundError after the backup has already been written.
UserInstance InstanceService::set_mod_enabled(std::string_view id, std::string_view filename, bool enabled) const {
    std::lock_guard lock(instance_lock(id));
    ensure_not_running(path_for(id));
    UserInstance record = load(id);
    backup_manifest(id, "before-mod-toggle");
    const std::string name = safe_filename(filename);
    const fs::path directory = path_for(id);
    const fs::path from = core::checked_path(directory, std::string(enabled ? "disabled_mods/" : "mods/") + name);
    const fs::path to = core::checked_path(directory, std::string(enabled ? "mods/" : "disabled_mods/") + name);
    std::error_code ec;
    if (!fs::is_regular_file(from, ec)) throw NotFoundError(name);
    fs::create_directories(to.parent_path());
    core::replace_file(from, to);
    for (InstalledMod& mod : record.installed_mods)
        if (mod.filename == name) mod.enabled = enabled;
    save(record);
    audit(id, "mod_toggled", Json{{"filename", name}, {"enabled", enabled}});
    return record;
}

// Unlinks the name in both mods and disabled_mods, then drops every record entry with that file
// name.
UserInstance InstanceService::remove_mod(std::string_view id, std::string_view filename) const {
    std::lock_guard lock(instance_lock(id));
    ensure_not_running(path_for(id));
    UserInstance record = load(id);
    backup_manifest(id, "before-mod-remove");
    const std::string name = safe_filename(filename);
    const fs::path directory = path_for(id);
    for (const char* folder : {"mods/", "disabled_mods/"})
        core::unlink_file(core::checked_path(directory, folder + name), true);
    std::erase_if(record.installed_mods, [&](const InstalledMod& mod) { return mod.filename == name; });
    save(record);
    audit(id, "mod_removed", Json{{"filename", name}});
    return record;
}

// Adds an entry for each jar in mods (enabled) or disabled_mods (disabled) whose file name the
// record does not list; a name found in both folders is added once, from mods. Returns whether
// anything was added, so load writes only in that case.
bool InstanceService::discover_local_mods(UserInstance& instance, const fs::path& directory) const {
    std::set<std::string> known;
    for (const InstalledMod& mod : instance.installed_mods) known.insert(mod.filename);
    bool added = false;
    for (const auto& [folder, enabled] : {std::pair{"mods", true}, std::pair{"disabled_mods", false}}) {
        for (const fs::path& jar : jar_files(directory, folder)) {
            const std::string name = core::utf8_of(jar.filename());
            if (!known.insert(name).second) continue;
            instance.installed_mods.push_back(local_mod(jar, enabled));
            added = true;
        }
    }
    return added;
}

}  // namespace korva::instances
