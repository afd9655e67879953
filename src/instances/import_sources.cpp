/*
 * Looks at an import source without writing anything. inspect_archive reads and validates an
 * archive, takes the first record file at any depth and counts JARs under any "mods" component;
 * inspect_folder walks a game folder's import folders through safe_files and reads a record only
 * at the folder's top through a pinned directory. Both fill TransferSummary from the record's
 * "minecraft_version" and "loader", but only the folder one sets loader_version and sums bytes
 * from the files themselves. extraction_plan maps archive members to targets and refuses clashing
 * or unwritable ones.
 */
#include "instances/import_sources.h"

#include <algorithm>
#include <map>

#include "core/byte_stream.h"
#include "core/case_folding.h"
#include "core/errors.h"
#include "core/file_set.h"
#include "core/limits.h"
#include "core/path_policy.h"
#include "core/path_text.h"
#include "core/pinned_directory.h"
#include "core/staged_file.h"
#include "instances/instance_store.h"
#include "instances/transfer_names.h"

namespace korva::instances {

namespace fs = std::filesystem;
using core::Json;

namespace {

Json metadata_of(std::string_view text) {
    std::optional<Json> parsed = core::try_parse_json(text);
    // Text that is no JSON and JSON that is no object fail alike.
    if (!parsed || !parsed->is_object()) throw ValueError("Некорректные метаданные сборки");
    return std::move(*parsed);
}

std::optional<std::string> text_of(const std::optional<Json>& metadata, std::string_view key) {
    // A missing or null member gives nothing; any other value is turned into text by
    // core::text_form.
    const Json* value = metadata ? core::member(*metadata, key) : nullptr;
    if (!value || value->is_null()) return std::nullopt;
    return core::text_form(*value);
}

bool ends_with_jar(std::string_view name) {
    // Needs at least one character before the suffix and is case-sensitive, so "a.JAR" is not
    // counted.
    return name.size() > 4 && name.substr(name.size() - 4) == ".jar";
}

bool is_directory_member(std::string_view name) {
    // Either separator marks a directory entry.
    return !name.empty() && (name.back() == '/' || name.back() == '\\');
}

}  // namespace

InspectedArchive inspect_archive(const fs::path& path) {
    InspectedArchive inspected{read_archive(path), std::nullopt, {}};
    const ArchiveMember* record = nullptr;
    for (const ArchiveMember& member : inspected.read.members) {
        const std::vector<std::string> parts = member_parts(member.name);
        if (member.link) throw ValueError("Архив содержит символическую ссылку");
        // The last component decides, so a record file at any depth counts; the first in archive
        // order wins.
        if (!record && parts.back() == RECORD_FILE) record = &member;
        // Matches a "mods" component anywhere in the path: "x/mods/a.jar" counts, "mods.jar" alone
        // does not.
        if (ends_with_jar(member.name) && std::find(parts.begin(), parts.end(), "mods") != parts.end())
            ++inspected.summary.mods;
    }
    if (record)
        inspected.metadata = metadata_of(read_member(inspected.read.archive.get(), *record, core::MAX_RESPONSE_BYTES));
    inspected.summary.minecraft = text_of(inspected.metadata, "minecraft_version");
    inspected.summary.loader = text_of(inspected.metadata, "loader");
    inspected.summary.bytes = inspected.read.total;
    // Counts every member, directory entries included.
    inspected.summary.files = static_cast<std::int64_t>(inspected.read.members.size());
    return inspected;
}

std::vector<Extraction> extraction_plan(const std::vector<ArchiveMember>& members) {
    std::vector<Extraction> plan;
    std::vector<std::string> names;                // the member each place of the plan comes from
    std::map<std::string, std::size_t> by_target;  // target -> its place in the plan
    std::map<std::string, std::string> by_folded;  // folded target -> target
    for (const ArchiveMember& member : members) {
        if (is_directory_member(member.name)) continue;
        const std::optional<std::string> target = import_target(member_parts(member.name));
        // Members that import_target does not place are skipped without error.
        if (!target) continue;
        const auto [folded, fresh] = by_folded.emplace(core::case_fold(*target), *target);
        // "Mods/a.jar" after "mods/a.jar" folds to the same key with a different target and fails,
        // naming the second member; an identical target goes on to replacement.
        if (!fresh && folded->second != *target) throw ValueError("Небезопасный путь в архиве: " + member.name);
        const Extraction extraction{member.index, member.size, *target};
        if (auto known = by_target.find(*target); known != by_target.end()) {
            // The later member takes the earlier one's place in the plan, and its name is the one
            // reported if that place later clashes.
            plan[known->second] = extraction;
            names[known->second] = member.name;
        } else {
            by_target.emplace(*target, plan.size());
            plan.push_back(extraction);
            names.push_back(member.name);
        }
    }
    std::vector<std::string> targets;
    for (const Extraction& extraction : plan) targets.push_back(extraction.relative);
    // The index returned points into the plan, so it maps back to the member name.
    if (const std::optional<std::size_t> clash = core::first_unwritable_path(targets))
        throw ValueError("Небезопасный путь в архиве: " + names[*clash]);
    return plan;
}

InspectedFolder inspect_folder(const fs::path& folder) {
    fs::path absolute = fs::absolute(folder).lexically_normal();
    // A trailing separator leaves an empty file name, so the parent is taken; the last component
    // is then checked under its own parent.
    if (absolute.filename().empty()) absolute = absolute.parent_path();
    const fs::path checked = core::checked_path(absolute.parent_path(), core::utf8_of(absolute.filename()));
    if (core::entry_kind(checked) != core::EntryKind::directory) throw ValueError("Папка не найдена");
    InspectedFolder inspected{checked, std::nullopt, {}};
    for (const SafeFile& file : safe_files(checked, IMPORT_FOLDERS)) {
        ++inspected.summary.files;
        inspected.summary.bytes += static_cast<std::int64_t>(fs::file_size(file.path));
        // Only JARs directly named under a top "mods/" count here, unlike the archive count, which
        // accepts "mods" at any depth.
        if (file.relative.starts_with("mods/") && ends_with_jar(file.relative)) ++inspected.summary.mods;
    }
    if (core::entry_kind(core::checked_path(checked, RECORD_FILE)) == core::EntryKind::file) {
        const core::PinnedDirectory directory(checked);
        // The record is opened through the pinned folder and read with the same size limit as an
        // archive's record.
        core::FileHandle handle = core::open_regular_file(directory, RECORD_FILE);
        core::FileSource source(handle.get(), core::utf8_of(checked / RECORD_FILE));
        inspected.metadata = metadata_of(core::read_limited(source, core::MAX_RESPONSE_BYTES));
    }
    inspected.summary.minecraft = text_of(inspected.metadata, "minecraft_version");
    inspected.summary.loader = text_of(inspected.metadata, "loader");
    // Empty text rather than nothing when the record or its member is absent.
    inspected.summary.loader_version = text_of(inspected.metadata, "loader_version").value_or("");
    return inspected;
}

}  // namespace korva::instances
