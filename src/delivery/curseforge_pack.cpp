/*
 * Reads a CurseForge pack archive into PackInfo and hashes archive files. inspect_pack opens and
 * validates the ZIP, normalises and checks every member name so that one bad name fails the whole
 * archive before anything is parsed, then finds the top-level manifest.json, parses it under a
 * size limit and derives the pack's facts, filling in defaults. archive_sha256 streams a file
 * through the hasher in blocks.
 */
#include "delivery/curseforge_pack.h"

#include <cerrno>
#include <fstream>
#include <optional>

#include "core/archive_limits.h"
#include "core/ascii.h"
#include "core/errors.h"
#include "core/hasher.h"
#include "core/limits.h"
#include "core/path_text.h"
#include "core/relative_path.h"
#include "core/zip_member.h"
#include "delivery/state_layout.h"

namespace korva::delivery {

namespace fs = std::filesystem;
using core::Json;

namespace {

[[noreturn]] void invalid(const std::string& what) {
    throw ValueError("Invalid pack manifest: " + what);
}

// Takes the first loader whose "primary" is true, else the first listed; e.g. [{id:"forge-47"},
// {id:"neoforge-21", primary:true}] gives the second. A missing or empty list throws.
const Json& primary_loader(const Json& manifest) {
    const Json* minecraft = core::member(manifest, "minecraft");
    const Json* loaders = minecraft ? core::member(*minecraft, "modLoaders") : nullptr;
    if (!loaders || !loaders->is_array() || loaders->empty()) invalid("no mod loader");
    for (const Json& loader : *loaders) {
        const Json* primary = core::member(loader, "primary");
        if (primary && primary->is_boolean() && primary->get<bool>()) return loader;
    }
    return loaders->front();
}

}  // namespace

std::int64_t default_recommended_memory(std::string_view loader) {
    return loader == "neoforge" ? 4096 : 3072;
}

// Example: "a\\b/" becomes "a/b" and "dir//" becomes "dir".
std::string member_name(std::string_view raw) {
    std::string name(raw);
    for (char& c : name)
        if (c == '\\') c = '/';
    while (name.ends_with('/')) name.pop_back();
    return name;
}

std::pair<PackInfo, Json> inspect_pack(const fs::path& archive_path) {
    const core::ZipArchive archive = core::open_zip(archive_path);
    core::validate_archive(archive.get());
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    std::optional<zip_uint64_t> manifest_index;
    // All members are checked, not just those before the manifest; when several normalise to
    // manifest.json, the last index wins.
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* raw = zip_get_name(archive.get(), static_cast<zip_uint64_t>(i), 0);
        if (!raw) core::archive_unreadable();
        const std::string name = member_name(raw);
        core::relative_parts(name);
        // The raw name is tested because a directory entry "manifest.json/" normalises to the same
        // name as the file.
        if (name == "manifest.json" && !std::string_view(raw).ends_with('/'))
            manifest_index = static_cast<zip_uint64_t>(i);
    }
    if (!manifest_index) throw ValueError("Pack archive has no manifest.json");
    core::ZipMemberSource source(archive.get(), *manifest_index, "manifest.json");
    Json manifest = core::parse_json(core::read_limited(source));
    if (!manifest.is_object()) invalid("not an object");

    PackInfo info;
    const std::string name = core::string_or(manifest, "name");
    // An empty or missing name falls back to the archive's stem: "MyPack.zip" gives "MyPack".
    info.name = name.empty() ? core::utf8_of(archive_path.stem()) : name;
    const Json* minecraft = core::member(manifest, "minecraft");
    const Json* version = minecraft ? core::member(*minecraft, "version") : nullptr;
    if (!version || !version->is_string()) invalid("no game version");
    info.minecraft_version = version->get<std::string>();
    const Json* loader_id = core::member(primary_loader(manifest), "id");
    if (!loader_id || !loader_id->is_string()) invalid("mod loader without id");
    const std::string id = loader_id->get<std::string>();
    // Splits at the first dash: "neoforge-21.1-beta" gives loader "neoforge" and version
    // "21.1-beta"; "fabric" with no dash gives an empty version.
    const std::size_t dash = id.find('-');
    info.loader = core::ascii_lower(id.substr(0, dash));
    info.loader_version = dash == std::string::npos ? std::string() : id.substr(dash + 1);
    // minecraft is non-null here, because the version check above would have thrown otherwise.
    const Json* ram = core::member(*minecraft, "recommendedRam");
    info.recommended_memory_mb = ram ? core::whole_number(*ram) : default_recommended_memory(info.loader);
    const Json* files = core::member(manifest, "files");
    if (files && !files->is_array()) invalid("\"files\" is not a list");
    // This counts list entries without checking them; a missing list counts as 0.
    info.mod_count = files ? static_cast<std::int64_t>(files->size()) : 0;
    const Json* overrides = core::member(manifest, "overrides");
    if (overrides && !overrides->is_string()) invalid("\"overrides\" is not text");
    info.overrides = overrides ? overrides->get<std::string>() : "overrides";
    return {std::move(info), std::move(manifest)};
}

std::string archive_sha256(const fs::path& archive_path) {
    std::ifstream in(archive_path, std::ios::binary);
    // Any failure to open is reported as ENOENT, whatever its cause.
    if (!in) throw FileSystemError(ENOENT, "Cannot open " + core::utf8_of(archive_path));
    core::Hasher hasher;
    char* const block = read_block<BlockUse::hashing>();
    // The last partial block is hashed through gcount; bad() then separates a read error from a
    // normal end of file.
    while (in) {
        in.read(block, static_cast<std::streamsize>(READ_BLOCK));
        if (in.gcount() > 0) hasher.update(std::string_view(block, static_cast<std::size_t>(in.gcount())));
    }
    if (in.bad()) throw FileSystemError(EIO, "Cannot read " + core::utf8_of(archive_path));
    return hasher.hex_digest();
}

}  // namespace korva::delivery
