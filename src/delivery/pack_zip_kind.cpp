/*
 * Classifies a ZIP referenced by a CurseForge pack as a resource or shader pack. For a shader pack
 * wrapped in folders, it rewrites the archive without them. entries_of lists every member with
 * backslashes made slashes, common_prefix finds the folders all files share, and
 * repack_without_prefix extracts the members below that prefix to a scratch folder and builds a
 * new archive from those files.
 */
#include "delivery/pack_zip_kind.h"

#include <cerrno>
#include <memory>
#include <optional>
#include <vector>

#include "core/errors.h"
#include "core/file_io.h"
#include "core/file_removal.h"
#include "core/path_text.h"
#include "core/pinned_directory.h"
#include "core/zip_member.h"
#include "delivery/curseforge_pack.h"
#include "delivery/member_extract.h"

namespace korva::delivery {

namespace fs = std::filesystem;

namespace {

struct Entry {
    zip_uint64_t index = 0;
    std::string name;  // backslashes as "/"
    bool directory = false;
    std::int64_t size = 0;
};

std::vector<Entry> entries_of(zip_t* archive) {
    std::vector<Entry> entries;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME))
            core::archive_unreadable();
        std::string name = stat.name;
        for (char& c : name)
            if (c == '\\') c = '/';
        const bool directory = name.ends_with('/');
        entries.push_back(
            {static_cast<zip_uint64_t>(i), std::move(name), directory, static_cast<std::int64_t>(stat.size)});
    }
    return entries;
}

// The folders that every file shares, except a top "assets" or "shaders" folder, which is the
// content itself.
std::string common_prefix(const std::vector<Entry>& entries) {
    std::vector<std::string_view> files;
    for (const Entry& entry : entries)
        if (!entry.directory) files.push_back(entry.name);
    std::string prefix;
    while (!files.empty()) {
        std::optional<std::string_view> first;
        bool shared = true;
        for (std::string_view file : files) {
            const std::size_t slash = file.find('/');
            if (slash == std::string_view::npos) {
                shared = false;
                break;
            }
            const std::string_view folder = file.substr(0, slash);
            if (first && *first != folder) {
                shared = false;
                break;
            }
            first = folder;
        }
        // Stops at the first level where some file has no folder, two files differ, or the shared
        // folder is "assets" or "shaders". For example, "Pack/shaders/a.fsh" with
        // "Pack/readme.txt" gives "Pack/". *first is read only when shared is true, and then it
        // was set because files is non-empty.
        if (!shared || *first == "assets" || *first == "shaders") break;
        prefix += std::string(*first) + "/";
        for (std::string_view& file : files) file.remove_prefix(first->size() + 1);
    }
    return prefix;
}

struct ZipWriter {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};

}  // namespace

PackZipShape pack_zip_shape(zip_t* archive, const std::string& name) {
    const std::vector<Entry> entries = entries_of(archive);
    PackZipShape shape;
    shape.prefix = common_prefix(entries);
    for (const Entry& entry : entries)
        if (entry.name == "pack.mcmeta") return {PackZipKind::resource_pack, shape.prefix};
    for (const Entry& entry : entries)
        if (entry.name.starts_with("shaders/") ||
            (!shape.prefix.empty() && entry.name.starts_with(shape.prefix + "shaders/")))
            return {PackZipKind::shader_pack, shape.prefix};
    throw ValueError("Неизвестный тип ZIP CurseForge: " + name);
}

void repack_without_prefix(zip_t* source, const std::string& prefix, const fs::path& scratch_root,
                           const fs::path& output) {
    const std::string scratch_name = "repack-" + core::random_hex(12);
    // The temporary exists only to create the scratch folder, which is then addressed by path.
    core::PinnedDirectory(core::checked_path(scratch_root, scratch_name), true);
    const fs::path scratch = scratch_root / scratch_name;
    // Removes the scratch folder on every way out. A removal failure is swallowed because a
    // destructor running during an exception must not throw.
    struct Cleanup {
        const fs::path& root;
        const std::string& name;
        ~Cleanup() {
            try {
                core::remove_owned_tree(root, name);
            } catch (...) {
                // The staging directory around it goes with the install.
            }
        }
    } cleanup{scratch_root, scratch_name};

    std::vector<std::string> stored;
    for (const Entry& entry : entries_of(source)) {
        if (entry.directory || !entry.name.starts_with(prefix)) continue;
        const std::string rest = entry.name.substr(prefix.size());
        extract_member(source, entry.index, entry.size, scratch, rest);
        stored.push_back(rest);
    }

    int error = 0;
    // ZIP_EXCL makes creation fail when output exists. On any throw, the deleter discards the
    // unfinished archive, so no partial ZIP is written.
    std::unique_ptr<zip_t, ZipWriter> archive(zip_open(core::utf8_of(output).c_str(), ZIP_CREATE | ZIP_EXCL, &error));
    if (!archive) throw FileSystemError(EEXIST, "Cannot create " + core::utf8_of(output));
    for (const std::string& name : stored) {
        const std::string file = core::utf8_of(core::checked_path(scratch, name));
        // libzip reads a file source only when the archive is closed, so the scratch files must
        // outlive zip_close. Cleanup, declared before the archive, is destroyed after it.
        zip_source_t* data = zip_source_file(archive.get(), file.c_str(), 0, -1);
        if (!data) core::archive_unreadable(name);
        const zip_int64_t index = zip_file_add(archive.get(), name.c_str(), data, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // A source that was not added still belongs to the caller and is freed here; once
            // added, the archive owns it.
            zip_source_free(data);
            core::archive_unreadable(name);
        }
        zip_set_file_compression(archive.get(), static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0);
    }
    if (zip_close(archive.get()) != 0) core::archive_unreadable(core::utf8_of(output));
    // After a successful close the handle is gone, so it is released to keep the deleter from
    // discarding it.
    archive.release();
}

}  // namespace korva::delivery
