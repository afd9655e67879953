// Validation of the manifest document into a PackRelease.

#include "delivery/manifest.h"

#include <algorithm>

#include "app/deployment.h"
#include "app/startup.h"
#include "core/ascii.h"
#include "core/case_folding.h"
#include "core/errors.h"
#include "core/joined.h"
#include "core/origin.h"
#include "core/relative_path.h"
#include "delivery/pack_layout.h"

namespace korva::delivery {

namespace {

using core::Json;

template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& values, std::string_view value) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

// A member counts only when it exists and is not JSON null, so the readers built on this treat an
// explicit null like a missing key and take their fallback.
const Json* present(const Json& object, std::string_view key) {
    const Json* value = core::member(object, key);
    return value && !value->is_null() ? value : nullptr;
}

// A present member holding an empty string gives empty text; the fallback applies only to a
// missing or null member.
std::string text(const Json& object, std::string_view key, std::string_view fallback = {}) {
    const Json* value = present(object, key);
    return value ? core::text_form(*value) : std::string(fallback);
}

// The first of the keys whose text is not empty.
std::string first_text(const Json& object, std::initializer_list<std::string_view> keys) {
    for (std::string_view key : keys)
        if (std::string value = text(object, key); !value.empty()) return value;
    return {};
}

// Looks the member up without present(), so an explicit null reaches pack_truthy and reads as
// false, not as the fallback; for example, "required": null makes a file optional.
bool flag(const Json& object, std::string_view key, bool fallback) {
    const Json* value = core::member(object, key);
    return value ? pack_truthy(*value) : fallback;
}

std::int64_t number(const Json& object, std::string_view key, std::int64_t fallback) {
    const Json* value = present(object, key);
    return value ? core::whole_number(*value) : fallback;
}

// A missing or non-list member gives an empty list; items are lower-cased so they compare with the
// lower-cased group ids.
std::vector<std::string> lower_list(const Json& object, std::string_view key) {
    std::vector<std::string> out;
    if (const Json* list = present(object, key); list && list->is_array())
        for (const Json& item : *list) out.push_back(core::ascii_lower(core::text_form(item)));
    return out;
}

// Entries of a list member; a missing, null or empty one is no entries, any other non-list
// value is one malformed entry.
std::vector<Json> entries(const Json& document, std::string_view key) {
    const Json* value = present(document, key);
    if (!value || (value->is_array() && value->empty())) return {};
    if (value->is_array()) return std::vector<Json>(value->begin(), value->end());
    // A false-like scalar such as false, 0 or "" counts as no entries; a truthy one becomes one
    // null entry, which the object check of read_file_entry or read_group then rejects.
    if (!pack_truthy(*value)) return {};
    return {Json()};
}

// Scheme and host of a file URL as a URL parser reads them: the scheme in lower case, the host
// without user-info or port, in lower case.
std::pair<std::string, std::string> scheme_and_host(std::string_view url) {
    std::size_t colon = url.find(':');
    // Without "://" right after the first colon, both parts come back empty, and the HTTPS check
    // of the caller rejects that.
    if (colon == std::string_view::npos || url.substr(colon, 3) != "://") return {};
    std::string_view rest = url.substr(colon + 3);
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    // Only the text after the last '@' is kept, so the user-info is dropped even when it contains
    // '@'.
    if (std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    std::string_view host = authority;
    if (!authority.empty() && authority.front() == '[') {
        host = authority.substr(0, authority.find(']') + 1);
    } else if (std::size_t c = authority.find(':'); c != std::string_view::npos) {
        host = authority.substr(0, c);
    }
    return {core::ascii_lower(std::string(url.substr(0, colon))), core::ascii_lower(std::string(host))};
}

// Checks run in a fixed order, and the first broken rule throws ValueError: shape, path,
// duplicate, digest, URL scheme and host, type, size, mode.
PackFile read_file_entry(const Json& entry, std::size_t position, const std::set<std::string>& hosts,
                         std::set<std::string>& seen) {
    if (!entry.is_object()) throw ValueError("Запись файла в manifest должна быть объектом");
    std::string path = text(entry, "path");
    std::replace(path.begin(), path.end(), '\\', '/');
    std::optional<std::vector<std::string>> parts = safe_member(path);
    // Rejoining the parts must give back the same text, so "mods//a.jar" or "mods/./a.jar" are
    // refused rather than normalized; a nullopt from safe_member (outside the managed roots) is
    // refused too.
    if (!parts || core::joined(*parts, "/") != path) throw ValueError("Недопустимый путь файла: " + path);
    core::relative_parts(path);
    // Duplicates are found on the case-folded path, so "Mods/A.jar" and "mods/a.jar" collide.
    if (!seen.insert(core::case_fold(path)).second) throw ValueError("Повторяющийся путь в manifest: " + path);

    PackFile file;
    file.path = path;
    file.sha256 = core::ascii_lower(text(entry, "sha256"));
    if (!core::is_hex(file.sha256, 64)) throw ValueError("Некорректный SHA-256: " + path);
    file.url = text(entry, "url");
    auto [scheme, host] = scheme_and_host(file.url);
    if (scheme != "https" || host.empty()) throw ValueError("Файл должен скачиваться по HTTPS: " + path);
    // The host set is the fixed trusted hosts plus the manifest's own host, passed in by
    // parse_manifest.
    if (!hosts.contains(host)) throw ValueError("Недоверенный сервер загрузки: " + host);
    file.type = core::ascii_lower(text(entry, "type", "other"));
    if (!one_of(FILE_TYPES, file.type)) throw ValueError("Неизвестный тип файла: " + file.type);
    // A missing size is 0; anything above MAX_PACK_BYTES (1 GiB) or below zero throws.
    file.size = number(entry, "size", 0);
    if (file.size < 0 || file.size > MAX_PACK_BYTES) throw ValueError("Некорректный размер файла: " + path);
    const Json* mode = present(entry, "mode");
    // An explicit mode wins. Otherwise the boolean "required" member picks the mode, and that
    // member counts as true when absent.
    file.mode =
        mode ? core::ascii_lower(core::text_form(*mode)) : (flag(entry, "required", true) ? "required" : "optional");
    if (!one_of(FILE_MODES, file.mode)) throw ValueError("Неизвестный режим файла: " + file.mode);
    // Only "required" sets required; "preserve" files count as not required.
    file.required = file.mode == "required";
    // The fallback id is the entry's position as text, for example "0" for the first entry; the
    // fallback name is the last path component.
    file.id = text(entry, "id", std::to_string(position));
    file.name = text(entry, "name", parts->back());
    file.version = text(entry, "version");
    return file;
}

// The id is trimmed and lower-cased, while the fallback display name keeps the raw, untrimmed id.
OptionalMod read_group(const Json& group) {
    if (!group.is_object() || std::string(core::ascii_trim(text(group, "id"))).empty())
        throw ValueError("Optional mod должен иметь id");
    OptionalMod mod;
    std::string raw_id = text(group, "id");
    mod.id = core::ascii_lower(std::string(core::ascii_trim(raw_id)));
    mod.name = text(group, "name", raw_id);
    mod.description = text(group, "description");
    mod.category = core::ascii_lower(text(group, "category", "other"));
    mod.recommended = flag(group, "recommended", false);
    mod.default_enabled = flag(group, "defaultEnabled", false);
    mod.restart_required = flag(group, "restartRequired", true);
    mod.performance_impact = text(group, "performanceImpact");
    mod.dependencies = lower_list(group, "dependencies");
    mod.conflicts = lower_list(group, "conflicts");
    mod.minecraft_version = text(group, "minecraftVersion");
    mod.loader = core::ascii_lower(text(group, "loader"));
    mod.minimum_ram = number(group, "minimumRam", 0);
    mod.recommended_ram = number(group, "recommendedRam", 0);
    // Group file paths are kept exactly as written, so they link to a file only when they equal
    // its normalized path text.
    if (const Json* files = present(group, "files"); files && files->is_array())
        for (const Json& path : *files) mod.files.push_back(core::text_form(path));
    return mod;
}

}  // namespace

bool pack_truthy(const Json& value) {
    if (value.is_boolean()) return value.get<bool>();
    // Numbers are compared as double, so 0, 0.0 and -0 are false; null and any other kind fall
    // through to false.
    if (value.is_number()) return value.get<double>() != 0;
    if (value.is_string() || value.is_array() || value.is_object()) return !value.empty();
    return false;
}

std::set<std::string> trusted_download_hosts() {
    std::set<std::string> hosts;
    for (std::string_view host : app::deployment::RELEASE_ASSET_HOSTS) hosts.emplace(host);
    hosts.emplace(app::deployment::PRIMARY_SERVICE_HOST);
    hosts.emplace(app::deployment::PUBLIC_SITE_HOST);
    if (app::STAGING_BUILD()) hosts.emplace(app::deployment::STAGING_SERVICE_HOST);
    return hosts;
}

std::optional<std::vector<std::string>> safe_member(std::string_view name) {
    std::string path(name);
    std::replace(path.begin(), path.end(), '\\', '/');
    // These checks run on the whole text before splitting: a leading slash, a colon anywhere
    // (drive letters, but also "a:b") or a NUL byte throws.
    if (path.starts_with('/') || path.find(':') != std::string::npos || path.find('\0') != std::string::npos)
        throw ValueError("Опасный путь в архиве: " + std::string(name));
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The loop splits on '/' and drops empty and "." parts; a ".." part throws even when the path
    // would stay inside, as in "a/../b".
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part == "..") throw ValueError("Опасный путь в архиве: " + std::string(name));
        if (!part.empty() && part != ".") parts.push_back(part);
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    // A name with no real parts, such as "" or "./", throws.
    if (parts.empty()) throw ValueError("Опасный путь в архиве: " + std::string(name));
    if (one_of(ALLOWED_ROOTS, parts.front())) return parts;
    // A special member is matched on the whole slash-normalized text and returned as a single
    // part.
    if (one_of(SPECIAL_MEMBERS, path)) return std::vector<std::string>{path};
    return std::nullopt;
}

std::optional<PackRelease> parse_manifest(const Json& document, std::string_view manifest_url) {
    if (!document.is_object()) throw ValueError("Manifest должен быть JSON-объектом");
    PackRelease release;
    release.minecraft_server = std::string(core::ascii_trim(first_text(document, {"minecraft_server", "server"})));

    // A missing schemaVersion counts as 1.
    std::int64_t schema = number(document, "schemaVersion", 1);
    if (schema != 1 && schema != 2) throw ValueError("Неподдерживаемая версия manifest: " + std::to_string(schema));

    std::set<std::string> hosts = trusted_download_hosts();
    hosts.insert(core::origin(manifest_url).host);
    std::set<std::string> seen;
    std::vector<Json> file_entries = entries(document, "files");
    for (std::size_t i = 0; i < file_entries.size(); ++i)
        release.files.push_back(read_file_entry(file_entries[i], i, hosts, seen));
    for (const Json& group : entries(document, "optionalMods")) release.optional_mods.push_back(read_group(group));

    // An optional file that no group lists is a group of its own.
    std::vector<OptionalMod> implicit;
    for (const PackFile& file : release.files) {
        if (file.mode != "optional") continue;
        // Matching is by exact path text. Implicit groups are collected apart and appended
        // afterwards, so this scan only sees the groups the document declared.
        bool listed =
            std::any_of(release.optional_mods.begin(), release.optional_mods.end(), [&](const OptionalMod& m) {
                return std::find(m.files.begin(), m.files.end(), file.path) != m.files.end();
            });
        if (listed) continue;
        OptionalMod mod;
        // The implicit id is the file id lower-cased, which may be the positional fallback such as
        // "2".
        mod.id = core::ascii_lower(file.id);
        mod.name = file.name;
        mod.files = {file.path};
        implicit.push_back(std::move(mod));
    }
    release.optional_mods.insert(release.optional_mods.end(), implicit.begin(), implicit.end());

    std::string version = std::string(core::ascii_trim(text(document, "version")));
    release.changelog = text(document, "changelog");
    // A non-empty files list selects the file form, and that form requires a version; otherwise
    // the document is read as the archive form.
    if (!release.files.empty()) {
        if (version.empty()) throw ValueError("В manifest нет версии сборки");
        release.version = version;
        release.pack = text(document, "pack");
        release.minecraft = text(document, "minecraft");
        release.loader = core::ascii_lower(text(document, "loader"));
        release.loader_version = first_text(document, {"loaderVersion", "loader_version"});
        release.visibility = text(document, "visibility", "public");
        release.maintenance = flag(document, "maintenance", false);
        release.display_name = text(document, "displayName");
        release.season_name = text(document, "seasonName");
        release.description = text(document, "description");
        release.logo = text(document, "logo");
        release.background = text(document, "background");
        release.minimum_launcher_version = text(document, "minimumLauncherVersion");
        return release;
    }

    // The archive form carries over only the version, URL, digest, changelog and server; declared
    // optional groups are dropped, and with no files there are no implicit ones.
    PackRelease archive;
    archive.version = text(document, "version");
    archive.url = text(document, "url");
    archive.sha256 = core::ascii_lower(text(document, "sha256"));
    // A missing or empty version, URL or digest means the document describes no release; this
    // gives nullopt, not an error.
    if (archive.version.empty() || archive.url.empty() || archive.sha256.empty()) return std::nullopt;
    if (!core::is_hex(archive.sha256, 64)) throw ValueError("В манифесте некорректный SHA-256");
    if (!archive.url.starts_with("https://")) throw ValueError("Сборка должна скачиваться только по HTTPS");
    archive.changelog = release.changelog;
    archive.minecraft_server = release.minecraft_server;
    return archive;
}

}  // namespace korva::delivery
