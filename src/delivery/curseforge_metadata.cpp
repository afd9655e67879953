/*
 * Fetches one CurseForge file's metadata from the API host and reduces it to the name, size and
 * SHA-1 that a download is checked against. expected_file checks its inputs, sends a GET carrying
 * the key to the metadata URL with only the API host allowed, reads a size- and time-bounded body,
 * parses it and passes it to read_expected_file. read_expected_file rejects any answer that names
 * another file, is unavailable, has an unusable name or size, or lacks exactly one SHA-1.
 */
#include "delivery/curseforge_metadata.h"

#include <algorithm>
#include <chrono>
#include <set>

#include "core/ascii.h"
#include "core/errors.h"
#include "core/https.h"
#include "core/json.h"
#include "core/limits.h"
#include "core/relative_path.h"
#include "delivery/curseforge_endpoints.h"

namespace korva::delivery {

using core::Json;

namespace {

// Requires the value to exist, to be an integer and to be equal, so a missing id, a string "5" or
// a float 5.0 all fail against 5.
bool equals_id(const Json* value, std::int64_t id) {
    return value && value->is_number_integer() && value->get<std::int64_t>() == id;
}

}  // namespace

ExpectedFile expected_file(std::int64_t project_id, std::int64_t file_id, const std::string& api_key,
                           const core::TransportOptions& transport) {
    // The key is checked before the ids, and both checks come before any network call, so bad
    // input never reaches the host.
    if (api_key.empty()) throw ValueError(std::string(NO_API_KEY));
    if (project_id <= 0 || file_id <= 0) throw ValueError(std::string(INVALID_CURSEFORGE_ID));

    core::HttpRequest request{
        metadata_url(project_id, file_id),
        "GET",
        {{"Accept", "application/json"}, {"User-Agent", std::string(CURSEFORGE_USER_AGENT)}, {"x-api-key", api_key}},
        {}};
    const auto response = core::open_https(request, CURSEFORGE_METADATA_TIMEOUT_SECONDS,
                                           std::vector<std::string>{std::string(CURSEFORGE_API_HOST)}, transport);
    // The body is capped at MAX_RESPONSE_BYTES and read under the same timeout the connection
    // used.
    return read_expected_file(core::parse_json(core::read_limited(
                                  *response, core::MAX_RESPONSE_BYTES,
                                  std::chrono::seconds(static_cast<int>(CURSEFORGE_METADATA_TIMEOUT_SECONDS)))),
                              project_id, file_id);
}

ExpectedFile read_expected_file(const Json& document, std::int64_t project_id, std::int64_t file_id) {
    const Json* data = core::member(document, "data");
    const Json* available = data ? core::member(*data, "isAvailable") : nullptr;
    // One message covers every identity fault, so a withdrawn file (isAvailable false) fails just
    // like an answer for other ids.
    if (!data || !data->is_object() || !equals_id(core::member(*data, "id"), file_id) ||
        !equals_id(core::member(*data, "modId"), project_id) || !available || !available->is_boolean() ||
        !available->get<bool>())
        throw ValueError("CurseForge metadata не соответствует запрошенному файлу");

    constexpr const char* BAD_FILE = "Некорректное имя или размер файла CurseForge";
    const Json* name = core::member(*data, "fileName");
    const Json* length = core::member(*data, "fileLength");
    if (!name || !name->is_string()) throw ValueError(BAD_FILE);
    const std::string file_name = name->get<std::string>();
    // The name must be a single path part, so the file cannot be placed outside the folder the
    // caller chooses; relative_parts' own errors pass through.
    if (core::relative_parts(file_name).size() != 1) throw ValueError(BAD_FILE);
    if (!length || !length->is_number_integer()) throw ValueError(BAD_FILE);
    const std::int64_t size = length->get<std::int64_t>();
    // Accepted sizes run from 1 to MAX_FILE_BYTES; a zero-length file is rejected.
    if (size <= 0 || size > core::MAX_FILE_BYTES) throw ValueError(BAD_FILE);

    const Json* hashes = core::member(*data, "hashes");
    if (!hashes || !hashes->is_array()) throw ValueError("CurseForge API не вернул ожидаемый hash");
    // A set collapses repeats: "ABC…" and "abc…" lower-case to one entry, while two different
    // values leave two entries and fail below.
    std::set<std::string> sha1;
    for (const Json& item : *hashes) {
        if (!item.is_object()) throw ValueError("CurseForge API вернул некорректный hash");
        const Json* algo = core::member(item, "algo");
        // Entries with another algo are skipped without checking their value; only algo 1 entries
        // must hold 40 hex digits.
        if (!algo || !algo->is_number_integer() || algo->get<std::int64_t>() != 1) continue;
        const Json* value = core::member(item, "value");
        if (!value || !value->is_string() || !core::is_hex(core::ascii_lower(value->get<std::string>()), 40))
            throw ValueError("CurseForge API вернул некорректный hash");
        sha1.insert(core::ascii_lower(value->get<std::string>()));
    }
    if (sha1.size() != 1) throw ValueError("CurseForge API не вернул однозначный SHA-1");
    return {file_name, size, *sha1.begin()};
}

}  // namespace korva::delivery
