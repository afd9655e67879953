/*
 * Turns parsed Modrinth answers into launcher values and throws through unavailable() on any shape
 * it does not expect. A malformed answer therefore fails as a ProviderError carrying the
 * MODRINTH_UNAVAILABLE prefix. Search hits become ModSearchResult values, while version lists and
 * single versions pass through as JSON objects after a shape check only.
 */
#include "instances/modrinth_answers.h"

#include "instances/provider_error.h"

namespace korva::instances {

using core::Json;

namespace {

[[noreturn]] void unavailable(std::string_view reason) {
    throw ProviderError(std::string(MODRINTH_UNAVAILABLE) + std::string(reason));
}

std::string text_or_empty(const Json& hit, const char* key) {
    const Json* value = core::member(hit, key);
    // A missing or non-string member yields an empty string rather than a failure, since
    // description and icon_url may be absent.
    return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

ModSearchResult search_result(const Json& hit) {
    const Json* id = core::member(hit, "project_id");
    const Json* title = core::member(hit, "title");
    if (id == nullptr || !id->is_string() || title == nullptr || !title->is_string())
        unavailable("search hit without project_id or title");
    ModSearchResult result{id->get<std::string>(), title->get<std::string>(), text_or_empty(hit, "description"),
                           text_or_empty(hit, "icon_url"), 0};
    const Json* downloads = core::member(hit, "downloads");
    // downloads stays 0 when it is absent or not an integer, for example when it is given as a
    // float.
    if (downloads != nullptr && downloads->is_number_integer()) result.downloads = downloads->get<std::int64_t>();
    return result;
}

}  // namespace

std::vector<ModSearchResult> read_search_answer(const Json& answer) {
    const Json* hits = core::member(answer, "hits");
    if (hits == nullptr || !hits->is_array()) unavailable("search answer without hits");
    std::vector<ModSearchResult> results;
    // One bad hit fails the whole answer rather than being skipped.
    for (const Json& hit : *hits) results.push_back(search_result(hit));
    return results;
}

std::vector<Json> read_versions_answer(const Json& answer) {
    if (!answer.is_array()) unavailable("versions answer is not a list");
    std::vector<Json> found;
    for (const Json& entry : answer) {
        // Only the top-level type is checked here; the files inside a version are checked by
        // modrinth_file.
        if (!entry.is_object()) unavailable("version is not an object");
        found.push_back(entry);
    }
    return found;
}

Json read_version_answer(Json answer) {
    // Taken by value so a caller's temporary is moved through without a copy.
    if (!answer.is_object()) unavailable("version is not an object");
    return answer;
}

}  // namespace korva::instances
