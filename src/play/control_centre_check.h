#pragma once
// Whether the signed-in account may open the control centre, and what the centre shows first:
// the technical overview and the review inbox. A blocking call for a worker thread; the window
// turns its reports into the settings button and the centre page, and a failure into the page's
// error text.

#include <functional>

#include "core/json.h"
#include "services/control_plane_client.h"

namespace korva::play {

// The capability that opens the control centre.
inline constexpr const char* REVIEW_READ_CAPABILITY = "review:read";

struct ControlCentreEvents {
    std::function<void(bool)> access;
    // The overview object and the inbox as an array of submissions.
    std::function<void(const core::Json& overview, const core::Json& inbox)> ready;
};

// Asks for the account's capabilities and reports the access decision; with access, fetches
// the overview and the inbox and reports them together. Without access nothing more is asked.
// Throws what the client throws: RemotePublishingError AUTH_REQUIRED without a session, the
// service's refusals, transport failures and malformed answers.
void check_control_centre(const services::ControlPlaneClient& client, const ControlCentreEvents& events);

}  // namespace korva::play
