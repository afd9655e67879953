// Client and server packs: which files of a project each holds, and writing one.

#include <cerrno>
#include <set>

#include "core/errors.h"
#include "core/hasher.h"
#include "core/limits.h"
#include "core/path_policy.h"
#include "core/path_text.h"
#include "core/pinned_directory.h"
#include "core/staged_file.h"
#include "instances/locations.h"
#include "instances/safe_files.h"
#include "instances/zip_writer.h"
#include "studio/project.h"
#include "studio/studio_service.h"

namespace korva::studio {

namespace fs = std::filesystem;
using core::Json;
using instances::SafeFile;

namespace {

// The manifest sits at the pack's root, beside the pack folders. It is written last, after every
// hashed file, and has no digest of its own.
inline constexpr const char* MANIFEST_ENTRY = "korva-local-manifest.json";

bool starts_with_folder(std::string_view relative, std::string_view folder) {
    // There must be a '/' right after the folder name. So "mods/a.jar" matches, while "mods" alone
    // and "modsextra/x" do not.
    return relative.size() > folder.size() && relative.starts_with(folder) && relative[folder.size()] == '/';
}

// The enabled mods a pack of this kind holds, by file name.
std::set<std::string> selected_mods(const Json& project, const instances::UserInstance& instance, bool server) {
    std::set<std::string> selected;
    for (const instances::InstalledMod& mod : instance.installed_mods)
        if (mod.enabled && !excluded_from_pack(side_of(project, mod.filename), server)) selected.insert(mod.filename);
    return selected;
}

// The pack files of the project that a pack of this kind holds, in walk order.
std::vector<SafeFile> pack_contents(const std::vector<SafeFile>& files, const std::set<std::string>& mods,
                                    bool server) {
    std::vector<SafeFile> contents;
    for (const SafeFile& file : files) {
        // substr(5) drops "mods/" and compares the rest with the selected file names. Files under
        // mods that are not selected, including disabled mods, are left out.
        if (starts_with_folder(file.relative, "mods") && !mods.contains(file.relative.substr(5))) continue;
        // Server packs drop resource packs and shader packs; client packs keep both.
        if (server &&
            (starts_with_folder(file.relative, "resourcepacks") || starts_with_folder(file.relative, "shaderpacks")))
            continue;
        contents.push_back(file);
    }
    return contents;
}

struct PresentationFile {
    std::string key;
    fs::path path;  // held to the path policy in its own folder
    std::string entry;
};

std::vector<PresentationFile> presentation_files(const Json& project, const fs::path& directory) {
    std::vector<PresentationFile> files;
    // A project without presentation gives an empty object, and so no presentation files.
    const Json presentation = project.value("presentation", Json::object());
    for (const auto& [key, value] : presentation.items()) {
        const std::string text = value.get<std::string>();
        // An empty string means that key has no file.
        if (text.empty()) continue;
        const fs::path path = presentation_file(directory, text);
        const fs::path checked = core::checked_path(path.parent_path(), core::utf8_of(path.filename()));
        // Each entry goes under korva-presentation, named by its key plus the lower_extension of
        // the stored text. This keeps entries from different keys apart whatever the source files
        // are called.
        files.push_back({key, checked, "korva-presentation/" + key + lower_extension(text)});
    }
    return files;
}

Json local_manifest(const Json& project, const instances::UserInstance& instance, const Json& presentation,
                    const Json& hashes) {
    // The manifest always sets official and signed to false and scope to "local", so an exported
    // pack never claims catalogue trust.
    return Json{{"schema", 1},
                {"official", false},
                {"signed", false},
                {"name", core::string_or(project, "name")},
                {"version", core::string_or(project, "version")},
                {"channel", core::string_or(project, "channel", "dev")},
                {"scope", "local"},
                {"minecraft", instance.minecraft_version},
                {"loader", instance.loader},
                {"loader_version", instance.loader_version},
                {"presentation", presentation},
                {"metadata", project.value("metadata", Json::object())},
                {"changelog", core::string_or(project, "changelog")},
                {"sha256", hashes}};
}

// Adds one file to the pack, at most MAX_FILE_BYTES of it, and records its digest.
void add_hashed(instances::ZipWriter& writer, const std::string& entry, const instances::ArchiveFile& file,
                Json& hashes) {
    // The size is checked before add_file, so an oversized file writes no entry at all.
    if (file.size > core::MAX_FILE_BYTES) throw ValueError("File exceeds byte limit");
    core::Hasher digest;
    // The digest is fed as the writer reads the file, so each file is read only once. The digest
    // is stored under the file's entry name in the pack.
    writer.add_file(entry, file, &digest);
    hashes[entry] = digest.hex_digest();
}

}  // namespace

ExportSummary StudioService::export_summary(std::string_view id, bool server) const {
    const Json project = load(id);
    const instances::UserInstance instance = instances_.load(id);
    ExportSummary summary;
    summary.server = server;
    for (const instances::InstalledMod& mod : instance.installed_mods) {
        if (!mod.enabled) continue;
        const std::string side = side_of(project, mod.filename);
        // Each enabled mod lands in exactly one of the two counts; disabled mods are in neither.
        ++(excluded_from_pack(side, server) ? summary.excluded_mods : summary.included_mods);
        // Unknown-side mods are counted only for server packs, in addition to their included or
        // excluded count.
        if (server && side == "unknown") ++summary.unknown_mods;
    }
    // These totals cover every pack file without the mod and server filters of pack_contents, so
    // total_bytes can be larger than what export_pack writes.
    for (const SafeFile& file : instances::safe_files(instances_.path_for(id), PACK_DIRS)) {
        summary.total_bytes += file.size;
        if (starts_with_folder(file.relative, "config") || starts_with_folder(file.relative, "defaultconfigs"))
            ++summary.configs;
        if (starts_with_folder(file.relative, "datapacks")) ++summary.datapacks;
        if (server && starts_with_folder(file.relative, "shaderpacks")) ++summary.excluded_shaders;
    }
    return summary;
}

fs::path StudioService::export_pack(std::string_view id, const fs::path& destination, bool server) const {
    // The capability is checked first, then validation. All validation problems are joined by
    // newlines into one error.
    capabilities().require(server ? "can_export_server" : "can_export_client");
    if (const std::vector<std::string> problems = validate(id, server); !problems.empty()) {
        std::string text;
        for (const std::string& problem : problems) text += (text.empty() ? "" : "\n") + problem;
        throw ValueError(text);
    }
    const Json project = load(id);
    const instances::UserInstance instance = instances_.load(id);
    const fs::path directory = instances_.path_for(id);
    const std::vector<SafeFile> contents =
        pack_contents(instances::safe_files(directory, PACK_DIRS), selected_mods(project, instance, server), server);
    const std::vector<PresentationFile> presentation = presentation_files(project, directory);

    // Making the destination absolute and normalized gives it a real parent folder and file name
    // to check, even for a relative destination.
    const fs::path absolute = fs::absolute(destination).lexically_normal();
    const std::string name = core::utf8_of(absolute.filename());
    const fs::path target = core::checked_path(absolute.parent_path(), name);
    // weakly_canonical resolves links in the existing part of both paths, so a destination that
    // reaches the project folder through a link is still refused.
    if (instances::within(fs::weakly_canonical(target), fs::weakly_canonical(directory)))
        throw ValueError("Экспортируйте пакет за пределы папки проекта");
    // Any existing entry at the target is refused with EEXIST rather than overwritten.
    if (core::entry_kind(target) != core::EntryKind::missing)
        throw FileSystemError::from_errno(EEXIST, core::utf8_of(target));
    std::int64_t total = 0;
    for (const SafeFile& file : contents) total += file.size;
    for (const PresentationFile& file : presentation) {
        std::error_code error;
        total += static_cast<std::int64_t>(fs::file_size(file.path, error));
    }
    // Space is checked against the sum of the file sizes before anything is created in the
    // destination folder.
    core::ensure_space(target.parent_path(), total);

    const core::PinnedDirectory folder(target.parent_path());
    // The pack is written to a staged file named with the prefix "<name>." and the suffix ".part"
    // in the same folder. A failure therefore never leaves a file under the target name.
    core::StagedFile staged(folder, name + ".", ".part");
    {
        instances::ZipWriter writer(staged.handle(), core::utf8_of(target));
        Json hashes = Json::object();
        for (const SafeFile& file : contents)
            add_hashed(writer, file.relative, instances::open_archive_file(directory, file.relative), hashes);
        Json entries = Json::object();
        for (const PresentationFile& file : presentation) {
            add_hashed(writer, file.entry,
                       instances::open_archive_file(file.path.parent_path(), core::utf8_of(file.path.filename())),
                       hashes);
            // The manifest maps each presentation key to its entry name inside the pack.
            entries[file.key] = file.entry;
        }
        writer.add_bytes(MANIFEST_ENTRY, core::to_file_text(local_manifest(project, instance, entries, hashes)));
        writer.finish();
    }
    staged.finish();
    // The target was checked as missing above; commit_new gives the finished file its final name.
    staged.commit_new(name);
    return target;
}

}  // namespace korva::studio
