/*
 * Maps a creator's submission actions onto control-plane requests. Paths are SUBMISSIONS followed
 * by the encoded id, and a bad id throws "Invalid submission id" before any request. Uploads are
 * delegated to upload_submission_file together with the repository's recovery store.
 */
#include "services/remote_submissions.h"

namespace korva::services {

namespace {

using core::Json;

constexpr const char* SUBMISSIONS = "/api/v1/submissions";

std::string submission_path(const std::string& submission_id) {
    return std::string(SUBMISSIONS) + "/" + id_segment(submission_id, "Invalid submission id");
}

}  // namespace

Json granted_capabilities(const Json& answer) {
    return list_member(answer, "capabilities");
}

Json submission_list_of(const Json& answer) {
    return list_member(answer, "submissions");
}

// Absent or null gives nothing; any other value is returned as it is, without a type check.
std::optional<Json> submission_of(const Json& answer) {
    const Json* submission = core::member(answer, "submission");
    if (!submission || submission->is_null()) return std::nullopt;
    return *submission;
}

RemoteSubmissionRepository::RemoteSubmissionRepository(ControlPlaneClient client, std::filesystem::path recovery_file)
    : client_(std::move(client)), recovery_(std::move(recovery_file)) {}

Json RemoteSubmissionRepository::capabilities() const {
    return client_.request("/api/v1/capabilities");
}

Json RemoteSubmissionRepository::create(const Json& metadata, const std::optional<std::string>& idempotency_key) const {
    // A caller-given key is sent unchanged, so repeating an attempt with the same key sends the
    // same Idempotency-Key; without one a new UUID is used.
    return client_.request(SUBMISSIONS, "POST", metadata, std::nullopt, {idempotency_header(idempotency_key)});
}

Json RemoteSubmissionRepository::list() const {
    return submission_list_of(client_.request(SUBMISSIONS));
}

std::optional<Json> RemoteSubmissionRepository::get(const std::string& submission_id) const {
    return submission_of(client_.request(submission_path(submission_id)));
}

Json RemoteSubmissionRepository::upload(const std::string& submission_id, const std::string& kind,
                                        const std::filesystem::path& file, const UploadProgress& progress) const {
    // The client and recovery store are handed over, so upload sessions persist in the file given
    // at construction.
    return upload_submission_file(client_, recovery_, submission_id, kind, file, progress);
}

Json RemoteSubmissionRepository::finalize(const std::string& submission_id) const {
    return post_action(submission_id, "finalize");
}

Json RemoteSubmissionRepository::withdraw(const std::string& submission_id) const {
    return post_action(submission_id, "withdraw");
}

Json RemoteSubmissionRepository::post_action(const std::string& submission_id, const char* action) const {
    // Every action is a POST with an empty JSON object and a fresh idempotency key.
    return client_.request(submission_path(submission_id) + "/" + action, "POST", Json::object(), std::nullopt,
                           {idempotency_header()});
}

}  // namespace korva::services
