#pragma once
// Starting one of the player's own instances on a worker thread and keeping its launch records:
// when it was started, how it ended and how long it ran.

#include <optional>
#include <string>

#include "play/services.h"
#include "play/world_launch.h"
#include "services/account_client.h"

namespace korva::play {

inline constexpr const char* NO_INSTANCE_STORE_TEXT = "Собственные сборки пока недоступны в этой версии лаунчера.";

struct UserInstanceJob {
    std::string instance_id;
    std::string mode;  // "normal" or "test"
    std::optional<services::KorvaProfile> profile;
    std::string java_path;  // the configured Java, used when the instance names none
};

void run_user_instance_launch(const UserInstanceJob& job, const LauncherServices& services, const LaunchEvents& events);

}  // namespace korva::play
