#pragma once
// The reviewer's side of the control plane: the inbox of submissions awaiting review, a
// decision on one, and publishing an approved one to the staging catalogue.

#include <string>

#include "core/json.h"
#include "services/control_plane_client.h"

namespace korva::services {

// The submissions awaiting review in the inbox's answer (see list_member).
core::Json review_inbox_of(const core::Json& answer);

class RemoteReviewRepository {
public:
    explicit RemoteReviewRepository(ControlPlaneClient client);

    core::Json inbox() const;
    // `expected_version` is passed to the service as given: it refuses a decision on a
    // submission that changed since the reviewer saw it. A "reject" or "request_changes"
    // without a comment throws ValueError "Review comment is required" before any request.
    core::Json decide(const std::string& submission_id, const std::string& decision, const core::Json& expected_version,
                      const std::string& category = "General", const std::string& message = "",
                      const std::string& target = "") const;
    core::Json publish_staging(const std::string& submission_id) const;

private:
    ControlPlaneClient client_;
};

}  // namespace korva::services
