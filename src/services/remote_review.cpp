/*
 * Builds the reviewer's requests on a ControlPlaneClient: reading the inbox, posting a decision,
 * and publishing to staging. Every submission id goes through id_segment before it enters a path.
 */
#include "services/remote_review.h"

#include <algorithm>
#include <cctype>

namespace korva::services {

namespace {

using core::Json;

// An empty comment counts as blank, since all_of over no characters is true.
bool is_blank(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
}

std::string submission_segment(const std::string& submission_id) {
    return id_segment(submission_id, "Invalid submission id");
}

}  // namespace

Json review_inbox_of(const Json& answer) {
    return list_member(answer, "submissions");
}

RemoteReviewRepository::RemoteReviewRepository(ControlPlaneClient client) : client_(std::move(client)) {}

Json RemoteReviewRepository::inbox() const {
    return review_inbox_of(client_.request("/api/v1/review/submissions"));
}

Json RemoteReviewRepository::decide(const std::string& submission_id, const std::string& decision,
                                    const Json& expected_version, const std::string& category,
                                    const std::string& message, const std::string& target) const {
    // A refusal must tell the creator why.
    if ((decision == "reject" || decision == "request_changes") && is_blank(message))
        throw ValueError("Review comment is required");
    // The id is checked only after the comment rule, so a refusal without a comment fails on the
    // comment first.
    const std::string path = "/api/v1/review/submissions/" + submission_segment(submission_id) + "/decision";
    Json body = {{"decision", decision},
                 {"expectedVersion", expected_version},
                 {"comment", message},
                 {"category", category},
                 {"target", target}};
    // A fresh idempotency key on every call means a repeated decide reaches the service as a new
    // request.
    return client_.request(path, "POST", body, std::nullopt, {idempotency_header()});
}

Json RemoteReviewRepository::publish_staging(const std::string& submission_id) const {
    // The empty object is sent as a JSON body, so the request carries Content-Type and a non-empty
    // body.
    return client_.request("/api/v1/staging/publish/" + submission_segment(submission_id), "POST", Json::object(),
                           std::nullopt, {idempotency_header()});
}

}  // namespace korva::services
