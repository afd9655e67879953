#pragma once
// Technical oversight through the control plane: the service's overview (submission counts,
// catalogue and health) and its audit log, filtered by action and target.

#include <string>

#include "core/json.h"
#include "services/control_plane_client.h"

namespace korva::services {

// The events in the audit log's answer (see list_member).
core::Json audit_events_of(const core::Json& answer);

class RemoteTechRepository {
public:
    explicit RemoteTechRepository(ControlPlaneClient client);

    core::Json overview() const;
    // The audit events; an empty filter matches everything.
    core::Json audit(const std::string& action = "", const std::string& target = "") const;

private:
    ControlPlaneClient client_;
};

}  // namespace korva::services
