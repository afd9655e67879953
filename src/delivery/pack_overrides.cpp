/*
 * Unpacks the members below a CurseForge archive's overrides folder into a staging folder and
 * returns one record per file. The archive is checked and disk space secured before anything is
 * written; then each entry is read in archive order, filtered by prefix, path-checked and
 * extracted.
 */
#include "delivery/pack_overrides.h"

#include "core/archive_limits.h"
#include "core/limits.h"
#include "core/path_text.h"
#include "core/relative_path.h"
#include "core/zip_member.h"
#include "delivery/curseforge_pack.h"
#include "delivery/member_extract.h"

namespace korva::delivery {

namespace fs = std::filesystem;

std::vector<ImportedFile> extract_overrides(const fs::path& archive_path, const std::string& overrides,
                                            const fs::path& staging) {
    // Slashes are trimmed at both ends and one is added back, so "/overrides/" and "overrides"
    // both give "overrides/"; the trailing slash keeps a sibling such as "overrides2/x" from
    // matching.
    std::string prefix = overrides;
    while (prefix.starts_with('/')) prefix.erase(0, 1);
    while (prefix.ends_with('/')) prefix.pop_back();
    prefix += "/";

    const core::ZipArchive archive = core::open_zip(archive_path);
    core::ensure_space(staging, core::validate_archive(archive.get()));

    std::vector<ImportedFile> files;
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive.get(), index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME))
            core::archive_unreadable();
        const std::string_view raw = stat.name;
        if (raw.ends_with('/') || raw.ends_with('\\')) continue;  // folders come with their files
        const std::string name = member_name(raw);
        if (!name.starts_with(prefix)) continue;
        // The part after the folder name is the staging path: "overrides/config/a.toml" gives
        // "config/a.toml". relative_parts throws for a path the rules refuse before anything is
        // extracted.
        const std::string rest = name.substr(prefix.size());
        core::relative_parts(rest);
        const ExtractedMember written =
            extract_member(archive.get(), index, static_cast<std::int64_t>(stat.size), staging, rest);
        files.push_back({rest, written.size, written.sha256, core::Json{{"type", "override"}}});
    }
    return files;
}

}  // namespace korva::delivery
