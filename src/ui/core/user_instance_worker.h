#pragma once
// Starting one of the player's own instances on a worker thread and keeping its launch records:
// when it was started, how it ended and how long it ran. Widget-free, like the world launch.

#include <optional>
#include <string>

#include "services/account_client.h"
#include "ui/core/launcher_services.h"
#include "ui/core/world_launch_worker.h"

namespace korva::ui::core {

inline constexpr const char* NO_INSTANCE_STORE_TEXT = "Собственные сборки пока недоступны в этой версии лаунчера.";

struct UserInstanceJob {
    std::string instance_id;
    std::string mode;  // "normal" or "test"
    std::optional<services::KorvaProfile> profile;
    std::string java_path;  // the configured Java, used when the instance names none
};

void run_user_instance_launch(const UserInstanceJob& job, const LauncherServices& services, const LaunchEvents& events);

}  // namespace korva::ui::core
