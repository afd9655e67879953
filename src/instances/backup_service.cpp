/*
 * Builds, lists, prunes, restores and deletes an instance's ZIP snapshots. create() loads the
 * record, walks the files with capture(), checks free space, writes the archive through a staged
 * temporary in the backups folder, then lists the folder and deletes dated snapshots beyond the
 * retention count, never the one just made. restore_copy() reads a snapshot, vets every member in
 * plan_restore(), creates a new instance in state "restoring", extracts into it and only then sets
 * memory, the surviving mod records and state "ready"; a failure after creation removes that
 * instance. Sizes are checked at the walk and again while writing.
 */
#include "instances/backup_service.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <regex>
#include <set>
#include <span>

#include "core/ascii.h"
#include "core/case_folding.h"
#include "core/errors.h"
#include "core/file_io.h"
#include "core/file_removal.h"
#include "core/limits.h"
#include "core/path_policy.h"
#include "core/path_text.h"
#include "core/pinned_directory.h"
#include "core/staged_file.h"
#include "core/timestamp.h"
#include "instances/mod_files.h"
#include "instances/names.h"
#include "instances/safe_files.h"
#include "instances/zip_reading.h"
#include "instances/zip_writer.h"

namespace korva::instances {

namespace fs = std::filesystem;
using core::Json;

namespace {

constexpr std::int64_t MAX_SNAPSHOT_FILES = 50'000;  // the record included
constexpr std::int64_t MAX_SNAPSHOT_FILE = std::int64_t{1024} * 1024 * 1024;
// 4 GiB minus 4 MiB is 4,290,772,992 bytes, leaving exactly MAX_RECORD_BYTES below 4 GiB.
constexpr std::int64_t MAX_SNAPSHOT_TOTAL = 4 * MAX_SNAPSHOT_FILE - 4 * 1024 * 1024;  // room for the record
constexpr std::int64_t MAX_RECORD_BYTES = 4 * 1024 * 1024;
constexpr const char* TOO_LARGE = "Копия превышает безопасный предел: 4 ГБ суммарно, 1 ГБ на файл";
constexpr const char* UNSAFE = "Небезопасная резервная копия";

// The creation time a snapshot's name carries ("2025-01-31T12-34-56.123456+00-00"), or nothing
// for a name not made by create().
std::optional<std::string> creation_time(const std::string& name) {
    // Built once; the whole name must match, and group 1 is the time text between the label and
    // the eight hex digits.
    static const std::regex form(
        R"(snapshot-.*-(\d{4}-\d{2}-\d{2}T\d{2}-\d{2}-\d{2}(?:\.\d+)?[+-]\d{2}-\d{2})-[0-9a-f]{8}\.zip)");
    std::smatch match;
    if (!std::regex_match(name, match, form)) return std::nullopt;
    return match[1].str();
}

bool is_snapshot_name(std::string_view name) {
    // A looser test than creation_time: hand-named "snapshot-….zip" files pass here, so list() and
    // remove() see them while pruning does not.
    return name.starts_with("snapshot-") && name.ends_with(".zip");
}

std::string snapshot_name(std::string_view label) {
    std::string time = core::utc_now();
    // The ':' of the time becomes '-', since ':' cannot appear in a Windows file name.
    std::replace(time.begin(), time.end(), ':', '-');
    // The random hex keeps two snapshots made in the same instant with the same label apart.
    return "snapshot-" + file_label(core::ascii_lower(label), "manual") + "-" + time + "-" + core::random_hex(8) +
           ".zip";
}

struct Capture {
    std::vector<std::string> files;  // relative paths, in archive order
    std::int64_t total = 0;
};

void check_size(std::int64_t size, std::int64_t& total) {
    // The size is added before the test, so the file that crosses the total is the one that fails;
    // a file over 1 GiB fails whatever the total.
    total += size;
    if (size > MAX_SNAPSHOT_FILE || total > MAX_SNAPSHOT_TOTAL) throw SnapshotTooLarge(TOO_LARGE);
}

Capture capture(const fs::path& directory, SnapshotScope scope) {
    Capture found;
    const bool whole = scope == SnapshotScope::whole;
    // The mods scope walks only the two mod folders and, through the break below, takes no single
    // files.
    const std::span<const std::string_view> folders =
        whole ? std::span<const std::string_view>(SNAPSHOT_DIRS) : std::span<const std::string_view>(MOD_SNAPSHOT_DIRS);
    for (SafeFile& file : safe_files(directory, folders)) {
        check_size(file.size, found.total);
        found.files.push_back(std::move(file.relative));
    }
    for (std::string_view single : SNAPSHOT_FILES) {
        if (!whole) break;
        const fs::path path = core::checked_path(directory, single);
        // Anything that is not a regular file, including a missing one, is skipped without error.
        if (core::entry_kind(path) != core::EntryKind::file) continue;
        std::error_code ec;
        const std::uintmax_t size = fs::file_size(path, ec);
        if (ec) continue;  // gone since it was seen
        check_size(static_cast<std::int64_t>(size), found.total);
        found.files.emplace_back(single);
    }
    // The +1 is the record member: 49,999 files pass, 50,000 fail.
    if (static_cast<std::int64_t>(found.files.size()) + 1 > MAX_SNAPSHOT_FILES) throw SnapshotTooLarge(TOO_LARGE);
    return found;
}

// The file opened for the archive, or nothing when it has vanished since the walk.
std::optional<ArchiveFile> open_if_present(const fs::path& directory, const std::string& relative) {
    try {
        return open_archive_file(directory, relative);
    } catch (const FileSystemError& error) {
        // Only a vanished file is tolerated; any other error stops the snapshot.
        if (error.code() == ENOENT) return std::nullopt;
        throw;
    }
}

// Writes the archive into a temporary beside the snapshot and renames it to `name`; the
// temporary goes in every case, and a snapshot of that name on a failed rename.
void write_snapshot(const fs::path& backups, const std::string& name, const UserInstance& record,
                    const fs::path& directory, const Capture& found) {
    // The temporary and the final name are both made relative to this one pinned folder.
    const core::PinnedDirectory folder(backups);
    core::StagedFile staged(folder, name + ".", ".part");
    {
        ZipWriter writer(staged.handle(), name);
        // The record is the first member, ahead of every captured file.
        writer.add_bytes(RECORD_FILE, core::to_line_text(record_json(record)));
        // A fresh total, since files may have changed since capture() summed them.
        std::int64_t total = 0;
        for (const std::string& relative : found.files) {
            std::optional<ArchiveFile> opened = open_if_present(directory, relative);
            if (!opened) continue;  // the running game removed it: captured as it is now
            const ArchiveFile& file = *opened;
            check_size(file.size, total);  // a file that grew since the walk is held to the limits too
            writer.add_file(relative, file);
        }
        // The writer's scope closes before staged.finish(), so the archive is complete before the
        // file is finished and renamed.
        writer.finish();
    }
    staged.finish();
    try {
        staged.commit(name, std::nullopt);
    } catch (...) {
        folder.remove_file(name, true);
        throw;
    }
}

// The text member `key` of a record, empty when it is missing; anything else is no record.
std::string text_member(const Json& record, const char* key) {
    const Json* value = core::member(record, key);
    // A null member counts as missing; a number or any other non-text value fails.
    if (value == nullptr || value->is_null()) return {};
    if (!value->is_string()) throw ValueError(std::string("Некорректная запись сборки: ") + key);
    return value->get<std::string>();
}

std::int64_t restored_memory(const Json& record) {
    const Json* value = core::member(record, "memory_mb");
    std::int64_t memory = DEFAULT_MEMORY_MB;
    if (value != nullptr) {
        try {
            // Only ValueError is swallowed: a value whole_number rejects keeps the default, then
            // the clamp applies to either, so 100000 becomes MEMORY_MAX_MB.
            memory = core::whole_number(*value);
        } catch (const ValueError&) {
        }
    }
    return std::clamp(memory, MEMORY_MIN_MB, MEMORY_MAX_MB);
}

// The members to restore, each checked, and the snapshot's record.
struct RestorePlan {
    std::vector<Extraction> files;
    Json record;
};

RestorePlan plan_restore(const ReadArchive& archive, const fs::path& backups) {
    RestorePlan plan;
    std::set<std::string> folded;
    const ArchiveMember* record = nullptr;
    for (const ArchiveMember& member : archive.members) {
        core::checked_path(backups, member.name);  // portable names only; directory entries fail here
        // The folded set catches exact duplicates and names differing only in case, such as
        // "Mods/a.jar" after "mods/a.jar", which one extraction would overwrite with the other.
        if (member.link || !folded.insert(core::case_fold(member.name)).second) throw ValueError(UNSAFE);
        // The first path component, or the whole name when it has no '/'.
        const std::string first = member.name.substr(0, member.name.find('/'));
        const bool single =
            std::find(SNAPSHOT_FILES.begin(), SNAPSHOT_FILES.end(), member.name) != SNAPSHOT_FILES.end();
        // A folder member needs a '/' after a known folder, so a bare "mods" member is refused,
        // while a single file must match exactly.
        const bool in_folder = member.name.find('/') != std::string::npos &&
                               std::find(SNAPSHOT_DIRS.begin(), SNAPSHOT_DIRS.end(), first) != SNAPSHOT_DIRS.end();
        // Since duplicates already failed, at most one record member exists, and it is never
        // extracted.
        if (member.name == RECORD_FILE)
            record = &member;
        else if (single || in_folder)
            plan.files.push_back({member.index, member.size, member.name});
        else
            throw ValueError("Файл вне области резервной копии");
    }
    if (record == nullptr) throw ValueError("В резервной копии нет записи сборки");
    // The declared size is tested first; the read's own limit is mapped to the same message in
    // case the data runs longer than declared.
    if (record->size > MAX_RECORD_BYTES) throw ValueError("Слишком большие метаданные");
    std::string text;
    try {
        text = read_member(archive.archive.get(), *record, MAX_RECORD_BYTES);
    } catch (const ValueError&) {
        throw ValueError("Слишком большие метаданные");
    }
    plan.record = core::parse_json(text);
    if (!plan.record.is_object()) throw ValueError("Некорректная запись сборки: not an object");
    return plan;
}

// The snapshot's mod records whose files came back with it: a record naming anything but a bare
// file in the matching mod folder is dropped, since later updates delete files by these names.
std::vector<InstalledMod> restored_mods(const Json& record, const fs::path& directory) {
    std::vector<InstalledMod> kept;
    for (InstalledMod& mod : record_from_json(record).installed_mods) {
        try {
            // A mod record whose name safe_filename rejects is dropped quietly rather than failing
            // the restore.
            safe_filename(mod.filename);
        } catch (const ValueError&) {
            continue;
        }
        const fs::path file = core::checked_path(directory, (mod.enabled ? "mods/" : "disabled_mods/") + mod.filename);
        // Checked after extraction, so a record whose file the snapshot did not contain is
        // dropped.
        if (core::entry_kind(file) == core::EntryKind::file) kept.push_back(std::move(mod));
    }
    return kept;
}

}  // namespace

int configured_backup_retention(const Json& config) {
    const Json* value = core::member(config, "backupRetention");
    if (value == nullptr) return DEFAULT_BACKUP_RETENTION;
    try {
        // 0 becomes 1 and 50 becomes 20; a value whole_number rejects gives the default.
        return static_cast<int>(std::clamp<std::int64_t>(core::whole_number(*value), 1, 20));
    } catch (const ValueError&) {
        return DEFAULT_BACKUP_RETENTION;
    }
}

// A retention below 1 is raised to 1, so a snapshot made without its own count always keeps at
// least itself.
BackupService::BackupService(const InstanceService& instances, int retention)
    : instances_(instances), retention_(std::max(1, retention)) {}

fs::path BackupService::folder(std::string_view id) const {
    const fs::path backups = core::checked_path(instances_.path_for(id), MANIFEST_COPIES);
    // The pinned handle is a temporary, used only to create and check the folder; the path is what
    // is returned.
    core::PinnedDirectory(backups, true);
    return backups;
}

std::vector<fs::path> BackupService::list(std::string_view id) const {
    const fs::path backups = folder(id);
    std::vector<std::string> names;
    for (const std::string& name : core::PinnedDirectory(backups).list())
        if (is_snapshot_name(name) && core::entry_kind(backups / core::path_from_utf8(name)) == core::EntryKind::file)
            names.push_back(name);
    // Descending by the whole name, so the label sorts before the time: every "mods" snapshot
    // lists ahead of every "manual" one whatever their dates.
    std::sort(names.rbegin(), names.rend());
    std::vector<fs::path> paths;
    for (const std::string& name : names) paths.push_back(backups / core::path_from_utf8(name));
    return paths;
}

fs::path BackupService::create(std::string_view id, std::optional<int> retain, std::string_view label,
                               SnapshotScope scope) const {
    const UserInstance record = instances_.load(id);
    const fs::path directory = instances_.path_for(id);
    const Capture found = capture(directory, scope);
    // Space is checked against the uncompressed total before anything is written.
    core::ensure_space(directory, found.total);
    const fs::path backups = folder(id);
    const std::string name = snapshot_name(label);
    // The new name is checked before writing, so a name the policy refuses fails with nothing on
    // disk.
    const fs::path snapshot = core::checked_path(backups, name);
    write_snapshot(backups, name, record, directory, found);

    // Only names with a creation time take part: a file the player named so by hand is left alone.
    std::vector<std::pair<std::string, std::string>> dated;  // (time, name)
    // The listing includes the snapshot just written.
    for (const fs::path& path : list(id)) {
        const std::string other = core::utf8_of(path.filename());
        if (std::optional<std::string> time = creation_time(other)) dated.emplace_back(std::move(*time), other);
    }
    // Newest time first, compared as text; all times come from utc_now with the same offset.
    std::sort(dated.rbegin(), dated.rend());
    const auto keep = static_cast<std::size_t>(std::max(1, retain.value_or(retention_)));
    // With keep 5 and seven dated snapshots, places 5 and 6 are removed.
    for (std::size_t i = keep; i < dated.size(); ++i) {
        // The new snapshot survives even when it sorts past the keep mark, as with a clock set
        // back.
        if (dated[i].second == name) continue;
        core::unlink_file(core::checked_path(backups, dated[i].second), true);
    }
    return snapshot;
}

UserInstance BackupService::restore_copy(std::string_view id, std::string_view file_name) const {
    const fs::path backups = folder(id);
    // Unlike remove(), no snapshot-name test: any file the path policy accepts in the backups
    // folder is read.
    const fs::path snapshot = core::checked_path(backups, file_name);
    const ReadArchive archive = read_archive(snapshot);
    const RestorePlan plan = plan_restore(archive, backups);
    // Space is measured on the instances root, where the new instance will be made.
    core::ensure_space(instances_.root(), archive.total);

    // Today's local date, year-month-day, goes into the new instance's name.
    const std::string today = core::local_time_text(std::time(nullptr), "%Y-%m-%d");
    UserInstance restored =
        instances_.create(name_with_suffix(text_member(plan.record, "name"), " — restored " + today),
                          text_member(plan.record, "minecraft_version"), text_member(plan.record, "loader"),
                          text_member(plan.record, "loader_version"), {}, "restoring");
    // Everything after the instance exists runs inside this try, so any failure removes it again.
    try {
        const fs::path directory = instances_.path_for(restored.id);
        extract_members(snapshot, plan.files, directory);
        const std::int64_t memory = restored_memory(plan.record);
        std::vector<InstalledMod> mods = restored_mods(plan.record, directory);
        // State "ready" is set only in this last step, so an instance left "restoring" marks an
        // unfinished restore.
        return instances_.update(restored.id, [&](UserInstance& r) {
            r.memory_mb = memory;
            r.installed_mods = std::move(mods);
            r.state = "ready";
        });
    } catch (...) {
        try {
            instances_.remove(restored.id);
        } catch (const std::exception&) {
            // the restore's own failure is the one to report; the half-made copy stays "restoring"
        }
        throw;
    }
}

void BackupService::remove(std::string_view id, std::string_view file_name) const {
    const fs::path backups = folder(id);
    const fs::path path = core::checked_path(backups, file_name);
    // The path check runs first and reports its own errors; a name containing '/' is refused even
    // when it starts "snapshot-" and ends ".zip".
    if (!is_snapshot_name(file_name) || file_name.find('/') != std::string_view::npos)
        throw ValueError("Это не резервная копия");
    core::unlink_file(path);
}

}  // namespace korva::instances
