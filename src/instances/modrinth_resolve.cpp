// The resolution of a project into an install plan: a depth-first walk over required
// dependencies that lists every version once, dependencies before the mods that need them, and
// stops at a cycle instead of following it.

#include "instances/modrinth_resolve.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "instances/modrinth_answers.h"
#include "instances/modrinth_file.h"
#include "instances/modrinth_provider.h"

namespace korva::instances {

using core::Json;

namespace {

// Used only for pinned versions: an absent or empty list fails the exact-version check, whereas
// lists_without lets an absent list pass.
bool non_empty_list(const Json& version, const char* key) {
    const Json* list = core::member(version, key);
    return list != nullptr && list->is_array() && !list->empty();
}

// Empty strings count as absent, so a dependency whose project_id is "" falls through to its
// version_id.
std::optional<std::string> text_member(const Json& object, const char* key) {
    const Json* value = core::member(object, key);
    if (value == nullptr || !value->is_string() || value->get<std::string>().empty()) return std::nullopt;
    return value->get<std::string>();
}

// Holds the state of one resolve_plan call. visit recurses once per required dependency, and
// plan() hands back the versions in the order they finished.
class Resolution {
public:
    Resolution(const VersionSource& source, std::string_view project_id, std::string_view minecraft_version,
               std::string_view loader)
        : source_(source), project_id_(project_id), minecraft_version_(minecraft_version), loader_(loader) {}

    // exact names a pinned version to fetch instead of the project's newest one. requiring is the
    // project that needs this version and is empty only for the root.
    void visit(const std::string& project, const std::optional<std::string>& exact,
               const std::optional<std::string>& requiring) {
        const std::string target = minecraft_version_ + "/" + loader_;
        Json version;
        if (exact) {
            version = fetched(*exact);
        } else {
            const Json* newest = newest_version(project);
            if (!newest) throw ProviderError("Нет совместимой версии мода " + project + " для " + target);
            version = *newest;
        }
        // An explicit list that lacks the loader or the game version fails the whole plan, whether
        // the version is the newest or a pinned one.
        if (lists_without(version, "loaders", loader_) || lists_without(version, "game_versions", minecraft_version_))
            throw ProviderError("Несовместимая зависимость " + project + ": требуется " + target);
        // A pinned version was not filtered by the versions query, so it must list both loaders
        // and game versions; one without "loaders" passes the line above but fails here.
        if (exact && (!non_empty_list(version, "loaders") || !non_empty_list(version, "game_versions")))
            throw ProviderError("Не удалось проверить совместимость зависимости " + project);
        const std::optional<std::string> id = text_member(version, "id");
        if (!id) throw ProviderError(std::string(MODRINTH_UNAVAILABLE) + "version without id");

        // An already planned version only gains the new requirer, once. Two mods needing the same
        // library therefore give it one plan entry with both names in required_by.
        if (auto done = resolved_.find(*id); done != resolved_.end()) {
            Json& required_by = done->second["required_by"];
            if (requiring && std::find(required_by.begin(), required_by.end(), *requiring) == required_by.end())
                required_by.push_back(*requiring);
            return;
        }
        // For A→B→A, B meets A still in visiting_ and returns without recording B on A; each
        // version appears once, with A after B.
        if (visiting_.count(*id)) return;  // a cycle: the version is already on the way down
        visiting_.insert(*id);
        version["required_by"] = requiring ? Json::array({*requiring}) : Json::array();
        // Dependencies record the version's own project_id as their requirer, falling back to the
        // name asked for.
        const std::string owner = text_member(version, "project_id").value_or(project);
        if (const Json* dependencies = core::member(version, "dependencies");
            dependencies && dependencies->is_array()) {
            for (const Json& dependency : *dependencies) {
                // Only "required" dependencies are followed; optional and other kinds are skipped.
                if (core::string_or(dependency, "dependency_type") != "required") continue;
                const std::optional<std::string> dep_project = text_member(dependency, "project_id");
                const std::optional<std::string> dep_version = text_member(dependency, "version_id");
                if (dep_project) {
                    visit(*dep_project, dep_version, owner);
                } else if (dep_version) {
                    // Only the version is named: its project is learnt from the version itself.
                    const std::optional<std::string> named = text_member(fetched(*dep_version), "project_id");
                    // The fetch is cached, so visit's own fetched() reuses it. A version without
                    // project_id is passed under its version id, which then appears in error
                    // messages.
                    visit(named.value_or(*dep_version), dep_version, owner);
                }
            }
        }
        // Post-order: dependencies pushed to order_ during the recursion precede this version, and
        // the root is pushed last.
        visiting_.erase(*id);
        order_.push_back(*id);
        resolved_.emplace(*id, std::move(version));
    }

    std::vector<Json> plan() && {
        std::vector<Json> versions;
        // Rvalue-qualified because it moves the versions out of resolved_.
        for (const std::string& id : order_) versions.push_back(std::move(resolved_.at(id)));
        return versions;
    }

private:
    // One version, asked for once per resolution.
    const Json& fetched(const std::string& version_id) {
        auto known = fetched_.find(version_id);
        if (known == fetched_.end()) {
            // Only new ids cost a request; a repeated pinned version is served from fetched_.
            count_request();
            known = fetched_.emplace(version_id, source_.version(version_id)).first;
        }
        return known->second;
    }

    // The newest version of a project, or null when it has none; asked for once per resolution.
    const Json* newest_version(const std::string& project) {
        auto known = newest_.find(project);
        if (known == newest_.end()) {
            count_request();
            std::vector<Json> found = source_.versions(project);
            // Only the first entry is kept, as versions() answers newest first. An empty answer is
            // stored as nullopt, so a project without versions is asked about once.
            known =
                newest_.emplace(project, found.empty() ? std::nullopt : std::optional(std::move(found.front()))).first;
        }
        return known->second ? &*known->second : nullptr;
    }

    // Every answer asked for counts against the plan's bound, which also bounds how deep the
    // walk goes: each level down is a version not met before, learnt from an answer.
    void count_request() {
        // The 257th distinct request throws; cached lookups are not counted.
        if (++requests_ > MODRINTH_MAX_PLAN_REQUESTS)
            throw ProviderError("Слишком много зависимостей у мода " + project_id_);
    }

    const VersionSource& source_;
    std::string project_id_;
    std::string minecraft_version_;
    std::string loader_;
    std::map<std::string, Json> resolved_;
    std::vector<std::string> order_;  // insertion order of resolved_
    std::set<std::string> visiting_;
    std::map<std::string, Json> fetched_;
    std::map<std::string, std::optional<Json>> newest_;
    int requests_ = 0;
};

}  // namespace

std::vector<Json> resolve_plan(std::string_view project_id, std::string_view minecraft_version, std::string_view loader,
                               const VersionSource& source) {
    Resolution resolution(source, project_id, minecraft_version, loader);
    // The root has no pinned version and no requirer, so its required_by stays empty.
    resolution.visit(std::string(project_id), std::nullopt, std::nullopt);
    return std::move(resolution).plan();
}

std::vector<Json> ModrinthProvider::resolve(std::string_view project_id, std::string_view minecraft_version,
                                            std::string_view loader) const {
    check_modrinth_id(project_id);
    // The lambdas capture by reference and are called only inside resolve_plan, while the string
    // views they read are still valid.
    const VersionSource source{[&](const std::string& project) { return versions(project, minecraft_version, loader); },
                               [&](const std::string& version_id) { return version(version_id); }};
    return resolve_plan(project_id, minecraft_version, loader, source);
}

}  // namespace korva::instances
