/*
 * Unpacks a pack ZIP into a staging directory and reports what the install should do with it.
 * plan_members runs every check that can refuse the archive before any byte is written: link
 * members, overlong paths, managed paths the policy rejects, and paths that cannot sit beside each
 * other. Only after that are the size cap and free space checked. Each member is then extracted
 * with its SHA-256. Finally the two control files at the archive root are read back from staging
 * to build the delete list and the optional mod names.
 */
#include "delivery/archive_extract.h"

#include <zip.h>

#include <algorithm>
#include <memory>
#include <set>

#include "core/archive_limits.h"
#include "core/byte_stream.h"
#include "core/errors.h"
#include "core/fault_point.h"
#include "core/file_set.h"
#include "core/hasher.h"
#include "core/joined.h"
#include "core/limits.h"
#include "core/path_policy.h"
#include "core/path_text.h"
#include "core/pinned_directory.h"
#include "core/zip_member.h"
#include "delivery/manifest.h"
#include "delivery/member_extract.h"
#include "delivery/owned_files.h"
#include "delivery/pack_layout.h"

namespace korva::delivery {

namespace fs = std::filesystem;

namespace {

// Both control files sit at the archive root, so they are staged but, having one path part, never
// become managed files.
constexpr std::string_view DELETE_LIST = ".vivuzuvi-delete.txt";
constexpr std::string_view OPTIONAL_LIST = ".vivuzuvi-optional-mods.txt";

[[noreturn]] void unreadable() {
    core::archive_unreadable();
}

// One member accepted by plan_members; index is its libzip entry number, used later to extract it.
struct Member {
    zip_uint64_t index = 0;
    std::vector<std::string> parts;
    std::string name;  // as stored
    std::string path;  // the parts joined by "/"
    // The declared uncompressed size from zip_stat, handed to extract_member as the member's size.
    std::int64_t size = 0;
};

// Every member that will be unpacked, after every check that can refuse the archive.
std::vector<Member> plan_members(zip_t* archive, const fs::path& game_dir) {
    // Entries are visited in archive order, and members keeps that order, so an index into paths
    // below is also an index into members.
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    std::vector<Member> members;
    std::vector<std::string> managed;
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive, index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME)) unreadable();
        const std::string name = stat.name;
        // Only names ending in '/' are taken as directories; they are never extracted themselves.
        if (name.ends_with('/')) continue;  // directories come into being with their files
        std::optional<std::vector<std::string>> parts = safe_member(name);
        // A name that safe_member gives no parts for is skipped silently, not extracted and not
        // counted.
        if (!parts) continue;
        // The link check comes after the name check, so a link under a skipped name never reaches
        // it.
        if (core::is_link_member(archive, index)) throw ValueError("Symlink/junction/reparse point is not allowed");
        Member member{index, std::move(*parts), name, {}, static_cast<std::int64_t>(stat.size)};
        member.path = core::joined(member.parts, "/");
        // Before the paths are looked up on disk, where a path too long fails as a file error.
        if (!core::within_path_limits(member.path)) throw ValueError("Опасный путь в архиве: " + name);
        // Only members whose first part is an allowed root go to validate_paths; files under other
        // top-level folders skip that check.
        if (std::find(ALLOWED_ROOTS.begin(), ALLOWED_ROOTS.end(), member.parts.front()) != ALLOWED_ROOTS.end())
            managed.push_back(member.path);
        members.push_back(std::move(member));
    }
    const std::set<std::string> roots(ALLOWED_ROOTS.begin(), ALLOWED_ROOTS.end());
    core::validate_paths(game_dir, managed, roots);
    std::vector<std::string> paths;
    for (const Member& member : members) paths.push_back(member.path);
    // Checked over all members, managed or not; the index found is mapped back to members to name
    // the offending entry.
    if (const std::optional<std::size_t> clash = core::first_unwritable_path(paths))
        throw ValueError("Опасный путь в архиве: " + members[*clash].name);
    return members;
}

// Lines of a control file: UTF-8, a leading byte-order mark ignored, blank lines skipped.
std::vector<std::string> lines_of(const fs::path& staging, std::string_view name) {
    // When read_owned_file gives nothing, there are no lines, so an archive without the control
    // file deletes nothing and marks nothing optional.
    std::optional<std::string> text = read_owned_file(staging, name, core::MAX_RESPONSE_BYTES);
    std::vector<std::string> lines;
    if (!text) return lines;
    std::string_view rest = *text;
    if (rest.starts_with("\xEF\xBB\xBF")) rest.remove_prefix(3);
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        // A last line without a trailing newline is still taken, since find returns npos and the
        // rest becomes empty.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        // Trimming covers CRLF files. For example, "  mods/a.jar\r" becomes "mods/a.jar", and a
        // line of only spaces is dropped.
        const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; };
        while (!line.empty() && space(line.front())) line.remove_prefix(1);
        while (!line.empty() && space(line.back())) line.remove_suffix(1);
        if (!line.empty()) lines.emplace_back(line);
    }
    return lines;
}

}  // namespace

UnpackedPack unpack_archive(const fs::path& archive_path, const fs::path& game_dir, const fs::path& staging) {
    const core::ZipArchive archive = core::open_zip(archive_path);
    const std::int64_t declared = core::validate_archive(archive.get());
    const std::vector<Member> members = plan_members(archive.get(), game_dir);
    // The cap is tested on the total that validate_archive declared, after the per-member checks,
    // so a bad path is reported before size.
    if (declared > MAX_UNPACKED_PACK_BYTES) throw ValueError("Распакованный архив слишком большой");
    // Twice the declared total is demanded. A 1 GiB archive needs 2 GiB free on the game
    // directory's disk.
    core::ensure_space(game_dir, 2 * declared);

    UnpackedPack pack;
    for (const Member& member : members) {
        const std::string digest =
            extract_member(archive.get(), member.index, member.size, staging, member.path).sha256;
        // Only members inside a folder are managed. Root files such as the control lists are
        // staged but recorded nowhere.
        if (member.parts.size() > 1) pack.managed.push_back({member.path, digest});
    }
    core::fault_point("archive.after_unpack");
    // The managed records are sorted by path so their order no longer depends on the order of
    // entries in the archive.
    std::sort(pack.managed.begin(), pack.managed.end(), [](const auto& a, const auto& b) { return a.path < b.path; });

    for (const std::string& line : lines_of(staging, DELETE_LIST)) {
        std::optional<std::vector<std::string>> parts = safe_member(line);
        // A delete line that is unsafe or outside the allowed roots is dropped without error.
        if (parts && std::find(ALLOWED_ROOTS.begin(), ALLOWED_ROOTS.end(), parts->front()) != ALLOWED_ROOTS.end())
            pack.deletions.push_back(core::joined(*parts, "/"));
    }
    std::set<std::string> optional;
    for (std::string line : lines_of(staging, OPTIONAL_LIST)) {
        std::replace(line.begin(), line.end(), '\\', '/');
        // With no slash, rfind gives npos and npos + 1 wraps to 0, so the whole line is kept. For
        // example, "mods\Foo.JAR" becomes "mods/Foo.JAR", then the name "Foo.JAR".
        std::string name = line.substr(line.rfind('/') + 1);
        for (char& c : name)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        if (!name.empty()) optional.insert(std::move(name));
    }
    // The set both removes duplicates and sorts, so the list comes out sorted and unique.
    pack.optional_mods.assign(optional.begin(), optional.end());
    return pack;
}

}  // namespace korva::delivery
