/*
 * Unpacks native libraries from verified library archives into the natives directory.
 * extract_natives walks the libraries in order, looks up the recorded tag of each archive, and
 * asks plan for the members to write. plan applies exclusions, path checks and flattening, and
 * claims each target name in a set shared by all archives of the call. unpack then copies one
 * member into a staged file beside its target, commits it, and records the target with its tag, so
 * a later call with the same archive content skips that member.
 */
#include "launch/natives.h"

#include <zip.h>

#include <memory>
#include <set>

#include "core/archive_limits.h"
#include "core/byte_stream.h"
#include "core/errors.h"
#include "core/limits.h"
#include "core/path_policy.h"
#include "core/path_text.h"
#include "core/pinned_directory.h"
#include "core/relative_path.h"
#include "core/staged_file.h"
#include "core/zip_member.h"

namespace korva::launch {

namespace fs = std::filesystem;

namespace {

// Marked noreturn so a failing branch can end with it; it only forwards the archive's
// game-relative path to core::archive_unreadable.
[[noreturn]] void unreadable(const std::string& archive) {
    core::archive_unreadable(archive);
}

// A case-sensitive suffix test on the whole member path, so 'libfoo.SO' or a directory named
// 'x.so/' does not count.
bool is_shared_library(std::string_view name) {
    for (std::string_view suffix : {".so", ".dll", ".dylib", ".jnilib"})
        if (name.ends_with(suffix)) return true;
    return false;
}

// One member chosen for unpacking, carrying everything unpack needs so the archive is not listed a
// second time.
struct Planned {
    zip_uint64_t index;
    std::string target;  // relative to the game directory
    std::string tag;     // the archive's content and the member it came from
    // The uncompressed size from the archive listing, passed to the copy as its limit.
    std::int64_t size;
};

// Every chosen name is reserved in `taken` while planning, including members that turn out to be
// unpacked already, so a later archive in the same call cannot claim a name an earlier one
// brought.
std::vector<Planned> plan(zip_t* archive, const Library& library, const std::string& archive_sha1,
                          const std::string& natives_dir, std::set<std::string>& taken) {
    core::validate_archive(archive);
    std::vector<Planned> out;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME))
            unreadable(library.file.path);
        std::string member = stat.name;
        // Empty names and directory entries (trailing slash) produce no file.
        if (member.empty() || member.back() == '/') continue;
        bool excluded = false;
        // rfind at position 0 is a prefix test: a prefix 'META-INF/' excludes
        // 'META-INF/MANIFEST.MF'.
        for (const std::string& prefix : library.exclude) excluded = excluded || member.rfind(prefix, 0) == 0;
        if (excluded) continue;
        // Refused outright, not skipped: a member that climbs out of its folder is an attack.
        std::vector<std::string> parts = core::relative_parts(member);
        std::string name = member;
        if (library.classpath) {
            // The newer native artifacts also carry classes and metadata the classpath serves;
            // only their shared libraries belong beside the game, flat as java.library.path wants.
            if (!is_shared_library(member)) continue;
            // Flattened to the last path part, so 'linux/x64/libfoo.so' becomes 'libfoo.so';
            // without the classpath flag the full member path is kept.
            name = parts.back();
        }
        if (!taken.insert(name).second) continue;  // the first archive to bring a name keeps it
        // The tag joins the archive's recorded tag and the member path with '!', so a different
        // archive or member behind the same target forces a fresh unpack.
        out.push_back({static_cast<zip_uint64_t>(i), natives_dir + "/" + name, archive_sha1 + "!" + member,
                       static_cast<std::int64_t>(stat.size)});
    }
    return out;
}

// The member is written to a temporary file named with '.native-' and '.tmp' beside the target,
// then committed under the target's file name. The record is made only after the commit, so a
// failure before it leaves no record and the member is unpacked again on the next call.
void unpack(VerifiedFiles& files, zip_t* archive, const Planned& member) {
    fs::path target = core::checked_path(files.game_dir(), member.target);
    core::PinnedDirectory directory(target.parent_path(), true);
    core::StagedFile staged(directory, ".native-", ".tmp");
    core::ZipMemberSource source(archive, member.index, member.target);
    core::copy_limited(source, staged.sink(), member.size);
    staged.finish();
    staged.commit(core::utf8_of(target.filename()), std::nullopt);
    files.remember(member.target, member.tag);
}

}  // namespace

void extract_natives(VerifiedFiles& files, const std::vector<Library>& libraries, const std::string& natives_dir) {
    std::set<std::string> taken;
    for (const Library& library : libraries) {
        if (!library.natives) continue;
        // The archive's recorded tag ties each unpacked member to the archive content it came
        // from; an archive with no record is reported as a missing game file.
        std::optional<std::string> archive_sha1 = files.recorded_tag(library.file.path);
        if (!archive_sha1) throw NotFoundError("Missing game file: " + library.file.path);
        fs::path path = core::checked_path(files.game_dir(), library.file.path);
        const core::ZipArchive archive = core::open_zip(path, library.file.path);
        // The whole plan for one archive is built before any of its members is written; a member
        // already recorded with the same target and tag is skipped.
        for (const Planned& member : plan(archive.get(), library, *archive_sha1, natives_dir, taken))
            if (!files.recorded(member.target, member.tag)) unpack(files, archive.get(), member);
    }
}

}  // namespace korva::launch
