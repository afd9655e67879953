#pragma once
// What the launcher reads of Modrinth's API answers once their bodies are parsed: the hits of a
// search, the list of a project's versions and a single version. Each reader refuses an answer
// of another shape with ProviderError "Modrinth недоступен: {reason}".

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace korva::instances {

// The start of every failure of an API request.
inline constexpr std::string_view MODRINTH_UNAVAILABLE = "Modrinth недоступен: ";

struct ModSearchResult {
    std::string project_id;
    std::string title;
    std::string description;
    std::string icon_url;  // empty when the hit has none
    std::int64_t downloads = 0;

    bool operator==(const ModSearchResult&) const = default;
};

// The hits of a search answer, in its order. A hit without "project_id" or "title" fails it.
std::vector<ModSearchResult> read_search_answer(const core::Json& answer);
// The versions of a project's version list, as the API gives them: each must be an object.
std::vector<core::Json> read_versions_answer(const core::Json& answer);
// A single version, which must be an object.
core::Json read_version_answer(core::Json answer);

}  // namespace korva::instances
