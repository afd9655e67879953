#include "services/remote_tech.h"

#include "services/service_urls.h"

namespace korva::services {

using core::Json;

Json audit_events_of(const Json& answer) {
    return list_member(answer, "events");
}

RemoteTechRepository::RemoteTechRepository(ControlPlaneClient client) : client_(std::move(client)) {}

Json RemoteTechRepository::overview() const {
    return client_.request("/api/v1/tech/overview");
}

Json RemoteTechRepository::audit(const std::string& action, const std::string& target) const {
    // Both keys always, in this order: the service reads an absent filter and an empty one alike.
    const std::string query = "action=" + form_value(action) + "&target=" + form_value(target);
    return audit_events_of(client_.request("/api/v1/tech/audit?" + query));
}

}  // namespace korva::services
