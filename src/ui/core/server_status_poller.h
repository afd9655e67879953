#pragma once
// The live status of the catalog's worlds: one check per world with an address (not the worlds
// still coming), each on a worker, answered as the Bridge's `server_checked`, and the last answer
// kept per world.

#include <map>
#include <memory>
#include <string>

#include "play/services.h"
#include "ui/core/world_details.h"

namespace korva::ui {

class Bridge;

class ServerStatusPoller {
public:
    ServerStatusPoller(std::shared_ptr<const play::LauncherServices> services, std::shared_ptr<Bridge> bridge);

    void check_all() const;
    void record(const std::string& world_id, const ServerState& state) { states_[world_id] = state; }
    const std::map<std::string, ServerState>& states() const { return states_; }
    // The world's last answer; null before its first.
    const ServerState* state_of(const std::string& world_id) const;

private:
    std::shared_ptr<const play::LauncherServices> services_;
    std::shared_ptr<Bridge> bridge_;
    std::map<std::string, ServerState> states_;
};

}  // namespace korva::ui
