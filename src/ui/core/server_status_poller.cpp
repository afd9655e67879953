/*
 * Launches the status checks and keeps the answers that are handed back to it. check_all only
 * starts the workers. The Bridge's server_checked signal carries each result, and states(),
 * state_of() and record() only ever see what record() has stored.
 */
#include "ui/core/server_status_poller.h"

#include "play/launch_lock.h"
#include "ui/core/bridge.h"
#include "ui/core/qt_text.h"

namespace korva::ui {

ServerStatusPoller::ServerStatusPoller(std::shared_ptr<const play::LauncherServices> services,
                                       std::shared_ptr<Bridge> bridge)
    : services_(std::move(services)), bridge_(std::move(bridge)) {}

void ServerStatusPoller::check_all() const {
    // Without a pinger no check is started at all.
    if (!services_->pinger) return;
    for (const app::Project& project : services_->projects)
        for (const app::ServerProfile& server : project.servers) {
            if (server.visibility == "coming_soon" || server.address.empty()) continue;
            // The worker captures its own shared_ptr copies of the bridge and services, plus
            // copies of the id and address, so it does not depend on the poller staying alive.
            play::start_background([bridge = bridge_, services = services_, id = server.id, address = server.address] {
                try {
                    launch::PlayerCount count = services->pinger(address);
                    emit bridge->server_checked(qs(id), true, count.online, count.max);
                } catch (const std::exception&) {
                    emit bridge->server_checked(qs(id), false, 0, 0);
                }
            });
        }
}

const ServerState* ServerStatusPoller::state_of(const std::string& world_id) const {
    auto found = states_.find(world_id);
    return found == states_.end() ? nullptr : &found->second;
}

}  // namespace korva::ui
