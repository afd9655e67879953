/*
 * Serves a small Modrinth-shaped API and CDN from a fixed list of planned mods. The constructor
 * turns each PLANS entry into a Project with one version through add_version, which builds a
 * deterministic JAR, stores it in files_ under its CDN path and grows the project's search hit;
 * serve then registers the HTTP handlers. Every handler and publish_update hold mutex_ while
 * reading or changing projects_ and files_. add_version, find and search expect their caller to
 * hold it, or to run before the handlers exist, as the constructor does. publish_update appends a
 * newer minimap version, which later search, version and file requests then see.
 */
#include "devnet/modrinth_service.h"

#include <algorithm>
#include <random>

#include "core/ascii.h"
#include "core/hasher.h"
#include "devnet/json_answer.h"
#include "support/zip_archive.h"

namespace korva::devnet {

using core::Json;

namespace {

// Digits for version_id, valued 0 to 61 in this order.
constexpr const char* BASE62 = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// An eight-character id of Modrinth's form, from a counter.
std::string version_id(int number) {
    // Appends six base-62 digits of number + 100000, least significant first. Example: number 0
    // gives n = 100000; 100000 % 62 = 56 ('u'), then 1612 % 62 = 0 ('0'), then 26 ('Q'), then
    // three zeros, so the id is "dvu0Q000".
    std::string id = "dv";
    for (int i = 0, n = number + 100000; i < 6; ++i, n /= 62) id += BASE62[n % 62];
    return id;
}

// Hashes the bytes once with the chosen algorithm and answers the digest as hex; add_version calls
// it for the sha512 and sha1 of each JAR.
std::string hex_of(std::string_view bytes, core::Hasher::Algorithm algorithm) {
    core::Hasher hasher(algorithm);
    hasher.update(bytes);
    return hasher.hex_digest();
}

// Compares value against the elements of a JSON array with Json equality, so only an equal string
// element counts.
bool contains(const Json& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// Declared ahead because mod_jar needs it, while its body scans PLANS, which is defined below.
std::string mod_id_of(const std::string& project_id);

// A mod JAR: its loader's metadata and some class bytes, so sizes look like a small mod's.
std::string mod_jar(const std::string& slug, const std::string& title, const std::string& number,
                    const std::vector<std::string>& loaders, const Json& dependencies) {
    // The mod id is the slug with each '-' turned into '_', the same rule mod_id_of applies, so
    // the depends entries of one JAR name the ids that the other JARs declare.
    const std::string mod_id = [&] {
        std::string id = slug;
        std::replace(id.begin(), id.end(), '-', '_');
        return id;
    }();
    test::ZipMembers members;
    // A loader list with both fabric and neoforge gets both metadata files; a list with neither
    // gets only the class bytes.
    if (contains(Json(loaders), "fabric")) {
        Json depends = Json::object();
        // Only required dependencies become depends entries, each allowing any version ("*").
        // Optional ones are left out, so korva-backpacks depends on korva_core only.
        for (const Json& dependency : dependencies)
            if (dependency["dependency_type"] == "required") depends[mod_id_of(dependency["project_id"])] = "*";
        members.emplace_back("fabric.mod.json", core::to_file_text(Json{{"schemaVersion", 1},
                                                                        {"id", mod_id},
                                                                        {"version", number},
                                                                        {"name", title},
                                                                        {"environment", "*"},
                                                                        {"depends", depends}}));
    }
    // The NeoForge metadata has no dependency section; it names only the mod id, version and
    // title.
    if (contains(Json(loaders), "neoforge"))
        members.emplace_back("META-INF/neoforge.mods.toml",
                             "modLoader = \"javafml\"\nloaderVersion = \"[1,)\"\n"
                             "license = \"MIT\"\n\n[[mods]]\nmodId = \"" +
                                 mod_id + "\"\nversion = \"" + number + "\"\ndisplayName = \"" + title + "\"\n");
    // Seeded from the hash of slug plus version number, so rebuilding the same version within one
    // process yields the same bytes, hashes and size, while a new version number yields a
    // different JAR.
    std::mt19937 random(static_cast<unsigned>(std::hash<std::string>{}(slug + number)));
    // The first draw sets the class member's length to between 60,000 and 199,999 bytes.
    std::string classes(60'000 + random() % 140'000, '\0');
    for (char& c : classes) c = static_cast<char>(random());
    members.emplace_back("korva/" + mod_id + "/Mod.class", std::move(classes));
    return test::zip_archive(members);
}

// The dependency object as the version JSON carries it: only the project is pinned, with null
// version_id and file_name.
Json required_dependency(const std::string& project_id) {
    return Json{
        {"version_id", nullptr}, {"project_id", project_id}, {"file_name", nullptr}, {"dependency_type", "required"}};
}

Json optional_dependency(const std::string& project_id) {
    Json dependency = required_dependency(project_id);
    dependency["dependency_type"] = "optional";
    return dependency;
}

// Reads a query parameter that holds a JSON list of strings. Empty text, unparsable JSON or a
// non-array all give an empty list, which overlaps treats as no filter. Non-string items are
// skipped, so ["1.21.1", 5] gives just 1.21.1.
std::vector<std::string> parse_list(const std::string& text) {
    if (text.empty()) return {};
    std::optional<Json> value = core::try_parse_json(text);
    if (!value || !value->is_array()) return {};
    std::vector<std::string> items;
    for (const Json& item : *value)
        if (item.is_string()) items.push_back(item.get<std::string>());
    return items;
}

// An empty wanted list matches everything; otherwise one shared item is enough. Example: loaders
// ["fabric","neoforge"] overlap wanted ["neoforge"].
bool overlaps(const Json& list, const std::vector<std::string>& wanted) {
    if (wanted.empty()) return true;
    return std::any_of(wanted.begin(), wanted.end(), [&](const std::string& item) { return contains(list, item); });
}

// Answers 404 with an error object; used for unknown projects, versions and CDN paths.
void not_found(httplib::Response& res) {
    res.status = 404;
    answer_json(res, Json{{"error", "not_found"}, {"description", "the requested route does not exist"}});
}

// The projects the stand-in starts with, each with its first version.
struct Plan {
    // Becomes project_id; dependency entries and publish_update refer to projects by it.
    const char* id;
    const char* slug;
    const char* title;
    const char* description;
    // Copied into the hit and used by search to order results, highest first; follows is derived
    // from it as downloads / 40.
    std::int64_t downloads;
    // Game versions and loaders of the first version; add_version merges them into the hit's
    // versions and categories.
    std::vector<std::string> game_versions;
    std::vector<std::string> loaders;
    // The first version's dependency list, which is also the source of the fabric depends entries.
    Json dependencies;
};
// The order here sets the order of projects_ and of the first version ids: the first entry gets
// counter 0 and the last gets counter 5.
const Plan PLANS[] = {
    {"KrvCore1",
     "korva-core",
     "Korva Core",
     "Shared code the other Korva mods need.",
     91000,
     {"1.20.1", "1.21.1"},
     {"fabric", "neoforge"},
     Json::array()},
    {"KrvMapX1",
     "korva-minimap",
     "Korva Minimap",
     "A small minimap with waypoints.",
     64000,
     {"1.21.1"},
     {"fabric", "neoforge"},
     Json::array({required_dependency("KrvCore1")})},
    {"KrvPack1",
     "korva-backpacks",
     "Korva Backpacks",
     "Backpacks that remember where you put them.",
     38000,
     {"1.21.1"},
     {"fabric"},
     Json::array({required_dependency("KrvCore1"), optional_dependency("KrvMapX1")})},
    {"KrvLight",
     "korva-lights",
     "Korva Lights",
     "Dynamic light from torches in hand.",
     27000,
     {"1.20.1", "1.21.1"},
     {"fabric"},
     Json::array()},
    {"KrvNeo01",
     "korva-neo-tweaks",
     "Korva Neo Tweaks",
     "Small fixes for NeoForge worlds.",
     12000,
     {"1.21.1"},
     {"neoforge"},
     Json::array()},
    {"KrvOldie",
     "korva-legacy-tools",
     "Korva Legacy Tools",
     "Tools that never left 1.20.1.",
     5000,
     {"1.20.1"},
     {"fabric"},
     Json::array()},
};

// The mod id a project's JAR declares: its slug with "_" for "-".
std::string mod_id_of(const std::string& project_id) {
    // Linear scan by project id; an id not in PLANS comes back unchanged as the mod id.
    for (const Plan& plan : PLANS)
        if (plan.id == project_id) {
            std::string id = plan.slug;
            std::replace(id.begin(), id.end(), '-', '_');
            return id;
        }
    return project_id;
}

}  // namespace

ModrinthService::ModrinthService(test::TlsHost& api, test::TlsHost& cdn) : api_(api), cdn_(cdn) {
    for (const Plan& plan : PLANS) {
        Project project;
        // The hit starts with empty versions, categories and display_categories and an empty
        // latest_version, which add_version fills in. Example: korva-core's follows is 91000 / 40
        // = 2275.
        project.hit = Json{{"project_id", plan.id},
                           {"project_type", "mod"},
                           {"slug", plan.slug},
                           {"author", "korva-devnet"},
                           {"title", plan.title},
                           {"description", plan.description},
                           {"categories", Json::array()},
                           {"display_categories", Json::array()},
                           {"versions", Json::array()},
                           {"downloads", plan.downloads},
                           {"follows", plan.downloads / 40},
                           // Modrinth answers null for a project without an icon.
                           {"icon_url", nullptr},
                           {"date_created", "2026-01-01T00:00:00Z"},
                           {"date_modified", "2026-01-01T00:00:00Z"},
                           {"latest_version", ""},
                           {"license", "MIT"},
                           {"client_side", "required"},
                           {"server_side", "optional"},
                           {"gallery", Json::array()},
                           {"featured_gallery", nullptr},
                           {"color", nullptr}};
        // Pushed first so that add_version can work on projects_.back(); the reference stays valid
        // because nothing else is added to projects_ during that call.
        projects_.push_back(std::move(project));
        // Every plan starts at version 1.0.0. No lock is taken because no handler has been
        // registered yet.
        add_version(projects_.back(), "1.0.0", plan.game_versions, plan.loaders, plan.dependencies);
    }
    // Handlers are registered only after all projects and files are in place.
    serve();
}

// Builds one version and its JAR, records the JAR under its CDN path and updates the project's
// hit; the caller must hold mutex_ or run before serve. Answers a copy of the version object.
Json ModrinthService::add_version(Project& project, const std::string& number, std::vector<std::string> game_versions,
                                  std::vector<std::string> loaders, Json dependencies) {
    // The id and the date both come from published_ before it is incremented, so each version gets
    // its own id.
    const std::string id = version_id(published_);
    const std::string project_id = project.hit["project_id"];
    const std::string slug = project.hit["slug"];
    // Example: slug korva-minimap and number 1.1.0 give korva-minimap-1.1.0.jar.
    const std::string filename = slug + "-" + number + ".jar";
    // Built before dependencies is moved into the version object below, because mod_jar reads it
    // for the fabric depends list. The shared pointer lets the CDN handler keep the bytes after it
    // releases the lock.
    auto jar = std::make_shared<const std::string>(mod_jar(slug, project.hit["title"], number, loaders, dependencies));
    const std::string path = "/data/" + project_id + "/versions/" + id + "/" + filename;
    char date[32];
    // The month is 1 + published_ / 28 % 12 and the day is 1 + published_ % 28, so dates rise for
    // 336 versions before the month wraps. Example: counter 30 gives month 02 and day 03.
    std::snprintf(date, sizeof date, "2026-%02d-%02dT12:00:00Z", 1 + published_ / 28 % 12, 1 + published_ % 28);
    ++published_;
    // The file entry carries the sha512 and sha1 of exactly the bytes the CDN route serves, plus
    // their size.
    Json version{{"id", id},
                 {"project_id", project_id},
                 {"author_id", "KrvDevnt"},
                 {"featured", false},
                 {"name", std::string(project.hit["title"]) + " " + number},
                 {"version_number", number},
                 {"changelog", "Built by the local stand-in."},
                 {"changelog_url", nullptr},
                 {"date_published", date},
                 {"downloads", 100},
                 {"version_type", "release"},
                 {"status", "listed"},
                 {"requested_status", nullptr},
                 {"files", Json::array({Json{{"hashes", Json{{"sha512", hex_of(*jar, core::Hasher::Algorithm::sha512)},
                                                             {"sha1", hex_of(*jar, core::Hasher::Algorithm::sha1)}}},
                                             {"url", "https://" + std::string(MODRINTH_CDN_HOST) + path},
                                             {"filename", filename},
                                             {"primary", true},
                                             {"size", static_cast<std::int64_t>(jar->size())},
                                             {"file_type", nullptr}}})},
                 {"dependencies", std::move(dependencies)},
                 {"game_versions", game_versions},
                 {"loaders", loaders}};
    // The path contains the fresh id, so each version gets its own entry in files_.
    files_[path] = std::move(jar);
    // Game versions and loaders are merged into the hit without duplicates, in first-seen order.
    // Loaders double as categories, which is what the categories facet in search matches.
    for (const std::string& game : game_versions)
        if (!contains(project.hit["versions"], game)) project.hit["versions"].push_back(game);
    for (const std::string& loader : loaders)
        if (!contains(project.hit["categories"], loader)) project.hit["categories"].push_back(loader);
    project.hit["display_categories"] = project.hit["categories"];
    // latest_version and date_modified follow the most recently added version, not the highest
    // version number.
    project.hit["latest_version"] = id;
    project.hit["date_modified"] = date;
    // versions stays oldest first; readers reverse it to answer newest first.
    project.versions.push_back(version);
    return version;
}

// Holds mutex_ across the whole update, so no request sees a half-added version. The first call
// answers 1.1.0 and the second 1.2.0.
std::string ModrinthService::publish_update() {
    std::lock_guard lock(mutex_);
    const std::string number = "1." + std::to_string(++minimap_minor_) + ".0";
    // Each update repeats the minimap's game version, its loaders and its required core
    // dependency.
    add_version(project("KrvMapX1"), number, {"1.21.1"}, {"fabric", "neoforge"},
                Json::array({required_dependency("KrvCore1")}));
    return number;
}

// Dereferences find's result without a null check, so id_or_slug must name an existing project;
// publish_update passes KrvMapX1, which PLANS contains.
ModrinthService::Project& ModrinthService::project(const std::string& id_or_slug) {
    return const_cast<Project&>(*find(id_or_slug));
}

// Matches either the project id or the slug and returns the first project in PLANS order; the
// caller holds mutex_.
const ModrinthService::Project* ModrinthService::find(const std::string& id_or_slug) const {
    for (const Project& project : projects_)
        if (project.hit["project_id"] == id_or_slug || project.hit["slug"] == id_or_slug) return &project;
    return nullptr;
}

// Unknown ids and slugs give an empty list; otherwise the answer is a reversed copy made under the
// lock.
std::vector<Json> ModrinthService::versions_of(const std::string& project_id) const {
    std::lock_guard lock(mutex_);
    const Project* found = find(project_id);
    if (found == nullptr) return {};
    return {found->versions.rbegin(), found->versions.rend()};
}

// The caller holds mutex_. The query must be a case-insensitive substring of title, description
// and slug joined by spaces; an empty query keeps every project.
Json ModrinthService::search(const std::string& query, std::int64_t limit, const Json& facets) const {
    const std::string wanted = core::ascii_lower(query);
    std::vector<const Project*> found;
    for (const Project& project : projects_) {
        const Json& hit = project.hit;
        const std::string text = core::ascii_lower(std::string(hit["title"]) + " " + std::string(hit["description"]) +
                                                   " " + std::string(hit["slug"]));
        if (!wanted.empty() && text.find(wanted) == std::string::npos) continue;
        // Facets: every inner list must have one match.
        bool matches = true;
        // The outer list is AND and each inner list is OR. An empty inner list, or one whose
        // entries all have unknown keys, never matches and so excludes every project. Example:
        // [["categories:fabric"],["versions:1.20.1"]] keeps korva-core, korva-lights and
        // korva-legacy-tools.
        for (const Json& any_of : facets) {
            bool one = false;
            for (const Json& facet : any_of) {
                const std::string item = facet.is_string() ? facet.get<std::string>() : "";
                // The key is everything before the first colon and the value everything after;
                // without a colon the value is empty, and a non-string facet yields an empty key.
                const std::size_t colon = item.find(':');
                const std::string key = item.substr(0, colon);
                const std::string value = colon == std::string::npos ? "" : item.substr(colon + 1);
                // Every project here is a mod, so project_type matches only the value mod.
                if (key == "project_type")
                    one |= value == "mod";
                else if (key == "versions")
                    one |= contains(hit["versions"], value);
                else if (key == "categories")
                    one |= contains(hit["categories"], value);
            }
            matches &= one;
        }
        if (matches) found.push_back(&project);
    }
    // Most downloads first; the planned download counts all differ and updates never change them,
    // so the order is fixed.
    std::sort(found.begin(), found.end(),
              [](const Project* a, const Project* b) { return a->hit["downloads"] > b->hit["downloads"]; });
    Json hits = Json::array();
    // limit caps only the hits; total_hits counts every match and offset is always 0. A limit of 0
    // gives no hits but still the full total.
    for (std::size_t i = 0; i < found.size() && static_cast<std::int64_t>(i) < limit; ++i)
        hits.push_back(found[i]->hit);
    return Json{{"hits", hits}, {"offset", 0}, {"limit", limit}, {"total_hits", found.size()}};
}

void ModrinthService::serve() {
    api_.server().Get("/v2/search", [this](const httplib::Request& req, httplib::Response& res) {
        // The default is 10, and a given limit is clamped to 0..100: limit=500 becomes 100.
        // std::stoll throws on text without a leading number or on overflow, which becomes a 400;
        // text such as 12abc parses as 12.
        std::int64_t limit = 10;
        try {
            if (req.has_param("limit"))
                limit = std::clamp<std::int64_t>(std::stoll(req.get_param_value("limit")), 0, 100);
        } catch (const std::exception&) {
            res.status = 400;
            return answer_json(res, Json{{"error", "invalid_input"}, {"description", "limit is not a number"}});
        }
        // Facets are parsed before the lock is taken; they must be a JSON array, otherwise the
        // answer is 400.
        Json facets = Json::array();
        if (req.has_param("facets")) {
            std::optional<Json> parsed = core::try_parse_json(req.get_param_value("facets"));
            if (!parsed || !parsed->is_array()) {
                res.status = 400;
                return answer_json(res,
                                   Json{{"error", "invalid_input"}, {"description", "facets are not a JSON list"}});
            }
            facets = *parsed;
        }
        std::lock_guard lock(mutex_);
        // A missing query parameter reads as empty text, which search treats as matching every
        // project.
        answer_json(res, search(req.get_param_value("query"), limit, facets));
    });
    // The captured segment may be a project id or a slug. Both filter parameters are JSON lists; a
    // missing or malformed one filters nothing.
    api_.server().Get(R"(/v2/project/([^/]+)/version)", [this](const httplib::Request& req, httplib::Response& res) {
        const std::vector<std::string> games = parse_list(req.get_param_value("game_versions"));
        const std::vector<std::string> loaders = parse_list(req.get_param_value("loaders"));
        std::lock_guard lock(mutex_);
        const Project* found = find(req.matches[1]);
        if (found == nullptr) return not_found(res);
        Json versions = Json::array();
        // Walks versions newest first and keeps those that share at least one game version and one
        // loader with the filters.
        for (auto it = found->versions.rbegin(); it != found->versions.rend(); ++it)
            if (overlaps((*it)["game_versions"], games) && overlaps((*it)["loaders"], loaders)) versions.push_back(*it);
        answer_json(res, versions);
    });
    api_.server().Get(R"(/v2/project/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mutex_);
        const Project* found = find(req.matches[1]);
        if (found == nullptr) return not_found(res);
        // Answers a copy of the hit with an extra id field equal to project_id.
        Json project = found->hit;
        project["id"] = project["project_id"];
        answer_json(res, project);
    });
    api_.server().Get(R"(/v2/version/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mutex_);
        // Scans every version of every project for the id; an unknown id falls through to 404.
        for (const Project& project : projects_)
            for (const Json& version : project.versions)
                if (version["id"] == req.matches[1]) return answer_json(res, version);
        not_found(res);
    });
    cdn_.server().Get(R"(/data/[^/]+/versions/[^/]+/[^/]+)",
                      [this](const httplib::Request& req, httplib::Response& res) {
                          // The JAR pointer is copied under the lock and the body is set after the
                          // lock is released, so a large copy does not hold up other requests; the
                          // shared pointer keeps the bytes alive meanwhile.
                          std::shared_ptr<const std::string> jar;
                          {
                              std::lock_guard lock(mutex_);
                              auto it = files_.find(req.path);
                              if (it != files_.end()) jar = it->second;
                          }
                          if (!jar) return not_found(res);
                          res.set_content(*jar, "application/java-archive");
                      });
}

}  // namespace korva::devnet
