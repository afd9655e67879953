/*
 * Decides control-centre access from the list of granted capabilities. Only with access does it
 * fetch the overview and then the inbox, and it reports both in one ready call.
 */
#include "play/control_centre_check.h"

#include <algorithm>

#include "services/remote_review.h"
#include "services/remote_submissions.h"
#include "services/remote_tech.h"

namespace korva::play {

void check_control_centre(const services::ControlPlaneClient& client, const ControlCentreEvents& events) {
    const core::Json granted = services::granted_capabilities(client.request("/api/v1/capabilities"));
    // Access needs an entry equal to the exact string review:read among the granted capabilities.
    const bool access = std::find(granted.begin(), granted.end(), REVIEW_READ_CAPABILITY) != granted.end();
    if (events.access) events.access(access);
    if (!access) return;
    const core::Json overview = services::RemoteTechRepository(client).overview();
    const core::Json inbox = services::RemoteReviewRepository(client).inbox();
    if (events.ready) events.ready(overview, inbox);
}

}  // namespace korva::play
