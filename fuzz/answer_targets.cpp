// The targets of the answers of the outside services the launcher asks: Modrinth, the CurseForge
// API and the account service. Each parses the bytes as the client parses a body and hands the
// result to the readers the client calls.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/json.h"
#include "delivery/curseforge_metadata.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/targets.h"
#include "instances/modrinth_answers.h"
#include "instances/modrinth_file.h"
#include "instances/modrinth_resolve.h"
#include "instances/provider_error.h"
#include "services/account_answers.h"

namespace korva::fuzz {

namespace {

namespace fs = std::filesystem;
using core::Json;

// The game version and loader the Modrinth answers are read for, as the seeds use them.
constexpr std::string_view GAME = "1.21.1";
constexpr std::string_view LOADER = "fabric";

// The project and file the CurseForge seeds describe.
constexpr std::int64_t CURSEFORGE_PROJECT = 238222;
constexpr std::int64_t CURSEFORGE_FILE = 4712345;

// Runs `body`, swallowing the refusals of the answer readers: a bad answer ends as a message to
// the player, of one of these kinds.
template <class Body>
void answer_refusals_allowed(Body&& body) {
    refusals_of<ValueError, instances::ProviderError, services::AccountError>(body);
}

// The parsed body, or nothing for bytes the client refuses before any reader sees them.
std::optional<Json> parsed_body(std::string_view bytes) {
    try {
        return core::parse_json(bytes);
    } catch (const ValueError&) {
        return std::nullopt;
    }
}

// An empty instance folder of this process that the Modrinth files are checked against; nothing
// is ever written into it.
const fs::path& instance_dir() {
    static const ProcessFolder dir("instance");
    return dir.path();
}

// What the launcher reads of a version before and while installing it.
void read_version(const Json& version) {
    instances::lists_without(version, "loaders", LOADER);
    instances::lists_without(version, "game_versions", GAME);
    answer_refusals_allowed([&] { instances::modrinth_file(version, instance_dir()).record(std::string(128, 'a')); });
}

// The answer's versions as the API would give them: a project's are those naming it, newest
// first as listed; a version by its id is the first one carrying it.
instances::VersionSource source_of(const std::vector<Json>& versions) {
    return {[&versions](const std::string& project) {
                std::vector<Json> found;
                for (const Json& version : versions)
                    if (core::string_or(version, "project_id") == project) found.push_back(version);
                return found;
            },
            [&versions](const std::string& version_id) {
                for (const Json& version : versions)
                    if (core::string_or(version, "id") == version_id) return version;
                throw instances::ProviderError(std::string(instances::MODRINTH_UNAVAILABLE) + "HTTP Error 404");
            }};
}

}  // namespace

void fuzz_modrinth(std::string_view bytes) {
    const std::optional<Json> answer = parsed_body(bytes);
    if (!answer) return;
    answer_refusals_allowed([&] { instances::read_search_answer(*answer); });
    std::vector<Json> versions;
    answer_refusals_allowed([&] { versions = instances::read_versions_answer(*answer); });
    answer_refusals_allowed([&] { versions.push_back(instances::read_version_answer(*answer)); });
    for (const Json& version : versions) read_version(version);
    if (versions.empty()) return;
    // The install plan of the first version's project over the answer's versions.
    const std::string project = core::string_or(versions.front(), "project_id", "fuzz");
    answer_refusals_allowed([&] {
        for (const Json& version : instances::resolve_plan(project, GAME, LOADER, source_of(versions)))
            read_version(version);
    });
}

void fuzz_curseforge_metadata(std::string_view bytes) {
    const std::optional<Json> answer = parsed_body(bytes);
    if (!answer) return;
    answer_refusals_allowed([&] { delivery::read_expected_file(*answer, CURSEFORGE_PROJECT, CURSEFORGE_FILE); });
}

void fuzz_account(std::string_view bytes) {
    std::optional<Json> answer;
    answer_refusals_allowed([&] { answer = services::read_account_answer(bytes); });
    if (!answer) return;
    answer_refusals_allowed([&] { services::read_profile_answer(*answer); });
    answer_refusals_allowed([&] { services::read_login_token(*answer); });
    answer_refusals_allowed([&] { services::read_build_access(*answer); });
    answer_refusals_allowed([&] { services::read_game_ticket(*answer); });
}

}  // namespace korva::fuzz
