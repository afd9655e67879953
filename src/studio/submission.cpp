/*
 * Converts a Submission to its JSON record and back. submission_json writes every field under a
 * camelCase key, with status as its state name and "official" and "signed" set to false.
 * read_submission first demands schema version 1, then reads each key through small helpers that
 * throw "Unreadable submission record" on a missing required key or a value of the wrong kind.
 * Optional keys that are absent or null take empty defaults. STATE_TEXTS serves both directions of
 * the state-to-name mapping.
 */
#include "studio/submission.h"

#include <array>
#include <chrono>
#include <utility>

#include "core/errors.h"

namespace korva::studio {

using core::Json;

namespace {

using enum PublicationState;

// state_text and state_named both scan this table linearly. A state missing from it would get an
// empty name, which read_submission would then refuse.
constexpr std::array<std::pair<PublicationState, std::string_view>, 12> STATE_TEXTS = {{
    {LOCAL_DRAFT, "LOCAL_DRAFT"},
    {READY_FOR_SUBMISSION, "READY_FOR_SUBMISSION"},
    {SUBMITTED, "SUBMITTED"},
    {UNDER_REVIEW, "UNDER_REVIEW"},
    {CHANGES_REQUESTED, "CHANGES_REQUESTED"},
    {APPROVED, "APPROVED"},
    {RELEASE_CANDIDATE, "RELEASE_CANDIDATE"},
    {PUBLISHED, "PUBLISHED"},
    {SUSPENDED, "SUSPENDED"},
    {ARCHIVED, "ARCHIVED"},
    {REJECTED, "REJECTED"},
    {WITHDRAWN, "WITHDRAWN"},
}};

[[noreturn]] void unreadable() {
    throw ValueError("Unreadable submission record");
}

// Only a missing key throws here; a null value is returned and then refused by text_of, integer_of
// or object_of.
const Json& required(const Json& record, std::string_view key) {
    const auto found = record.find(key);
    if (found == record.end()) unreadable();
    return *found;
}

// An optional key's value; a missing key and null both count as absent.
const Json* optional(const Json& record, std::string_view key) {
    const auto found = record.find(key);
    return found == record.end() || found->is_null() ? nullptr : &*found;
}

// Texts may have been written as numbers or booleans by hand; nothing else converts.
std::string text_of(const Json& value) {
    if (value.is_string()) return value.get<std::string>();
    // A number or boolean is turned into text by core::text_form. Null, arrays and objects are
    // refused.
    if (value.is_number() || value.is_boolean()) return core::text_form(value);
    unreadable();
}

std::int64_t integer_of(const Json& value) {
    try {
        // Any ValueError from whole_number becomes the one generic unreadable-record error.
        return core::whole_number(value);
    } catch (const ValueError&) {
        unreadable();
    }
}

std::string optional_text(const Json& record, std::string_view key) {
    const Json* value = optional(record, key);
    return value ? text_of(*value) : std::string();
}

// An absent value yields the fallback. A present one must pass the given kind test, so
// "manifestSummary": [] throws.
Json of_kind(const Json* value, Json fallback, bool (Json::*is_kind)() const noexcept) {
    if (!value) return fallback;
    if (!((*value).*is_kind)()) unreadable();
    return *value;
}

const Json& object_of(const Json& value) {
    if (!value.is_object()) unreadable();
    return value;
}

ReviewRecord review_record_of(const Json& entry) {
    // Called only for its throw on a non-object entry. Here "comment" is optional and defaults to
    // empty.
    object_of(entry);
    return {text_of(required(entry, "actor")), text_of(required(entry, "action")),
            integer_of(required(entry, "timestamp")), optional_text(entry, "comment")};
}

Json review_json(const ReviewRecord& record) {
    return Json{{"actor", record.actor},
                {"action", record.action},
                {"timestamp", record.timestamp},
                {"comment", record.comment}};
}

}  // namespace

std::string_view state_text(PublicationState state) {
    for (const auto& [value, text] : STATE_TEXTS)
        if (value == state) return text;
    return {};
}

std::optional<PublicationState> state_named(std::string_view text) {
    // The match is exact and case-sensitive, so "published" names no state.
    for (const auto& [value, name] : STATE_TEXTS)
        if (name == text) return value;
    return std::nullopt;
}

Json submission_json(const Submission& submission) {
    Json history = Json::array();
    for (const ReviewRecord& record : submission.review_history) history.push_back(review_json(record));
    Json record = Json::object();
    record["schemaVersion"] = SUBMISSION_SCHEMA_VERSION;
    record["id"] = submission.id;
    record["projectId"] = submission.project_id;
    record["owner"] = submission.owner;
    record["revision"] = submission.revision;
    record["projectVersion"] = submission.project_version;
    record["minecraftVersion"] = submission.minecraft_version;
    record["loader"] = submission.loader;
    record["metadata"] = submission.metadata;
    record["presentation"] = submission.presentation;
    record["clientArtifact"] = submission.client_artifact;
    record["serverArtifact"] = submission.server_artifact;
    record["manifestSummary"] = submission.manifest_summary;
    record["validationResult"] = submission.validation_result;
    record["changelog"] = submission.changelog;
    record["createdAt"] = submission.created_at;
    record["status"] = state_text(submission.status);
    record["reviewHistory"] = std::move(history);
    // Always false; read_submission never reads these two keys back.
    record["official"] = false;
    record["signed"] = false;
    return record;
}

Submission read_submission(const Json& record) {
    // A non-object record, or a schemaVersion that is missing, null, not a number (even "1") or
    // not 1, is refused before any other key is read.
    const Json* schema = record.is_object() ? optional(record, "schemaVersion") : nullptr;
    if (!schema || !schema->is_number() || *schema != SUBMISSION_SCHEMA_VERSION)
        throw ValueError("Unsupported submission schema");

    Submission submission;
    submission.id = text_of(required(record, "id"));
    submission.project_id = text_of(required(record, "projectId"));
    submission.owner = text_of(required(record, "owner"));
    submission.revision = integer_of(required(record, "revision"));
    submission.project_version = text_of(required(record, "projectVersion"));
    submission.minecraft_version = text_of(required(record, "minecraftVersion"));
    submission.loader = text_of(required(record, "loader"));
    submission.metadata = object_of(required(record, "metadata"));
    submission.presentation = object_of(required(record, "presentation"));
    submission.client_artifact = text_of(required(record, "clientArtifact"));
    submission.server_artifact = optional_text(record, "serverArtifact");
    submission.manifest_summary = of_kind(optional(record, "manifestSummary"), Json::object(), &Json::is_object);
    submission.validation_result = of_kind(optional(record, "validationResult"), Json::array(), &Json::is_array);
    submission.changelog = optional_text(record, "changelog");
    submission.created_at = integer_of(required(record, "createdAt"));
    const Json& status = required(record, "status");
    // Status must be a string naming a state. A number or an unknown name is unreadable.
    const std::optional<PublicationState> state =
        status.is_string() ? state_named(status.get<std::string>()) : std::nullopt;
    if (!state) unreadable();
    submission.status = *state;
    // A missing reviewHistory gives an empty history; entries are kept in their stored order.
    for (const Json& entry : of_kind(optional(record, "reviewHistory"), Json::array(), &Json::is_array))
        submission.review_history.push_back(review_record_of(entry));
    return submission;
}

std::int64_t unix_now() {
    // Whole seconds since the system clock's epoch, truncated toward zero.
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace korva::studio
