#pragma once
// One world submission: a creator project packaged for review, its publication state and the
// append-only history of what was done with it, and its record as JSON. Every record says it is
// neither official nor signed; nothing on this machine can make it so.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace korva::studio {

inline constexpr std::int64_t SUBMISSION_SCHEMA_VERSION = 1;

enum class PublicationState {
    LOCAL_DRAFT,
    READY_FOR_SUBMISSION,
    SUBMITTED,
    UNDER_REVIEW,
    CHANGES_REQUESTED,
    APPROVED,
    RELEASE_CANDIDATE,
    PUBLISHED,
    SUSPENDED,
    ARCHIVED,
    REJECTED,
    WITHDRAWN,
};

// The state's text, equal to its name.
std::string_view state_text(PublicationState state);
// The state named `text`, or nothing for a text that names none.
std::optional<PublicationState> state_named(std::string_view text);

struct ReviewRecord {
    std::string actor;
    std::string action;
    std::int64_t timestamp = 0;  // Unix seconds
    std::string comment;

    bool operator==(const ReviewRecord&) const = default;
};

struct Submission {
    std::string id;  // random UUID
    std::string project_id;
    std::string owner;
    std::int64_t revision = 1;
    std::string project_version;
    std::string minecraft_version;
    std::string loader;
    core::Json metadata = core::Json::object();      // validated metadata
    core::Json presentation = core::Json::object();  // presentation key -> package entry name
    std::string client_artifact;
    std::string server_artifact;  // empty when there is none
    core::Json manifest_summary = core::Json::object();
    core::Json validation_result = core::Json::array();  // objects "level", "message"
    std::string changelog;
    std::int64_t created_at = 0;  // Unix seconds
    PublicationState status = PublicationState::LOCAL_DRAFT;
    std::vector<ReviewRecord> review_history;  // append-only

    bool operator==(const Submission&) const = default;
};

// The record of a submission, keys in their fixed order, "official" and "signed" false.
core::Json submission_json(const Submission& submission);

// Reads a record. Throws ValueError "Unsupported submission schema" unless it is an object with
// "schemaVersion" 1, and "Unreadable submission record" for a required key missing or a value
// that does not convert.
Submission read_submission(const core::Json& record);

// Unix seconds now.
std::int64_t unix_now();

}  // namespace korva::studio
