#include "services/remote_tech.h"

#include "services/service_urls.h"

namespace korva::services {

using core::Json;

RemoteTechRepository::RemoteTechRepository(ControlPlaneClient client) : client_(std::move(client)) {}

Json RemoteTechRepository::overview() const {
    return client_.request("/api/v1/tech/overview");
}

Json RemoteTechRepository::audit(const std::string& action, const std::string& target) const {
    // Both keys always, in this order: the service reads an absent filter and an empty one alike.
    const std::string query = "action=" + form_value(action) + "&target=" + form_value(target);
    return list_member(client_.request("/api/v1/tech/audit?" + query), "events");
}

}  // namespace korva::services
