/*
 * Turns a version's asset metadata into files to fetch and copies to place. asset_index_id and
 * asset_index_file read the version's "assetIndex" member and point it at
 * assets/indexes/<id>.json. parse_asset_index reads that file's text into objects stored by digest
 * under assets/objects. asset_files reduces those objects to one download per digest.
 * place_named_assets, which needs the objects already downloaded, copies each one to its name when
 * the index is virtual or maps to resources.
 */
#include "launch/assets.h"

#include <set>

#include "core/atomic_files.h"
#include "core/errors.h"
#include "core/path_policy.h"
#include "core/relative_path.h"
#include "launch/version_json.h"

namespace korva::launch {

using core::Json;

namespace {

// Shards by the first two characters of the digest: a digest "ab12…" becomes
// assets/objects/ab/ab12…. The digest passed in here has already been through check_sha1, so
// substr(0, 2) always has two characters.
std::string object_path(const std::string& hash) {
    return "assets/objects/" + hash.substr(0, 2) + "/" + hash;
}

}  // namespace

std::string asset_index_id(const Json& version) {
    const Json* index = core::member(version, "assetIndex");
    std::string id = index ? core::string_or(*index, "id") : "";
    // A missing index, or an index without an id, falls back to the version's "assets" string, and
    // to "legacy" when that is missing too.
    if (id.empty()) id = core::string_or(version, "assets", "legacy");
    return id;
}

std::optional<RemoteFile> asset_index_file(const Json& version) {
    const Json* index = core::member(version, "assetIndex");
    if (!index) return std::nullopt;
    std::string id = asset_index_id(version);
    // The id becomes a file name, so it is checked as a single path component, together with its
    // .json suffix, before any path is built. The id may still come from the "assets" fallback
    // even though "assetIndex" exists.
    if (!core::is_safe_component(id + ".json")) throw ValueError("Invalid asset index id: " + id);
    // A missing url or sha1 reads as an empty string and is refused by the checks below. The size
    // stays -1 (unknown) unless the index gives an integer.
    RemoteFile file{core::string_or(*index, "url"), "assets/indexes/" + id + ".json", core::string_or(*index, "sha1"),
                    -1};
    if (const Json* size = core::member(*index, "size"); size && size->is_number_integer())
        file.size = size->get<std::int64_t>();
    check_game_url(file.url);
    check_sha1(file.sha1);
    return file;
}

AssetIndex parse_asset_index(std::string_view id, std::string_view text) {
    // Read unordered: an index holds thousands of names, which an ordered object would insert in
    // quadratic time; the order of the objects means nothing.
    core::check_json_depth(text);
    nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
    if (!document.is_object()) throw ValueError("Invalid asset index: " + std::string(id));
    // Only a real boolean true counts; a string "true" or a number reads as false.
    auto flag = [&document](const char* name) {
        auto found = document.find(name);
        return found != document.end() && found->is_boolean() && found->get<bool>();
    };
    AssetIndex index;
    index.id = std::string(id);
    index.is_virtual = flag("virtual");
    index.map_to_resources = flag("map_to_resources");
    auto objects = document.find("objects");
    if (objects == document.end() || !objects->is_object()) throw ValueError("Invalid asset index: " + index.id);
    // Names become paths only when copies by name are made, so only then must each name be a safe
    // relative path.
    const bool named = index.is_virtual || index.map_to_resources;
    index.objects.reserve(objects->size());
    for (const auto& [name, object] : objects->items()) {
        // find() on anything but an object answers end(): a malformed entry reads as missing fields.
        auto hash_member = object.find("hash");
        std::string hash =
            hash_member != object.end() && hash_member->is_string() ? hash_member->get<std::string>() : std::string();
        check_sha1(hash);
        auto size = object.find("size");
        if (size == object.end() || !size->is_number_integer() || size->get<std::int64_t>() < 0)
            throw ValueError("Invalid asset size: " + name);
        // relative_parts is called only for its checks and throws on an unsafe name; its result is
        // not used.
        if (named) core::relative_parts(name);
        // The URL shards the digest the same way as the local path, e.g. RESOURCES_URL followed by
        // ab/ab12….
        index.objects.push_back({name, RemoteFile{std::string(RESOURCES_URL) + hash.substr(0, 2) + "/" + hash,
                                                  object_path(hash), hash, size->get<std::int64_t>()}});
    }
    return index;
}

std::vector<RemoteFile> asset_files(const AssetIndex& index) {
    std::vector<RemoteFile> files;
    files.reserve(index.objects.size());
    // The set holds views into the index's own digests, which outlive it. Two names that share a
    // digest give one download, keeping the first object's file.
    std::set<std::string_view> seen;
    for (const AssetObject& object : index.objects)
        if (seen.insert(object.file.sha1).second) files.push_back(object.file);
    return files;
}

void place_named_assets(VerifiedFiles& files, const AssetIndex& index) {
    if (!index.is_virtual && !index.map_to_resources) return;
    for (const AssetObject& object : index.objects) {
        // When both flags are set, map_to_resources wins: the copy goes under resources/ rather
        // than assets/virtual/<id>/.
        std::string target =
            index.map_to_resources ? "resources/" + object.name : "assets/virtual/" + index.id + "/" + object.name;
        // A target already recorded with this digest is skipped, so repeated calls copy only what
        // is missing or changed.
        if (files.recorded(target, object.file.sha1)) continue;
        core::atomic_copy(core::checked_path(files.game_dir(), object.file.path),
                          core::checked_path(files.game_dir(), target));
        // The target is recorded only after the copy succeeds, so a failed copy leaves no record
        // and is tried again next time.
        files.remember(target, object.file.sha1);
    }
}

}  // namespace korva::launch
