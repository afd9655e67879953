#pragma once
// What the launcher can tell about an installation without the network: whether the files it
// installed are still there and unchanged, which jars in `mods` are the player's own, and
// whether the last verified build may be started while the update service is unreachable.

#include <filesystem>
#include <string>
#include <vector>

#include "delivery/delivery_recorder.h"

namespace korva::delivery {

struct AuditReport {
    std::vector<std::string> missing;
    std::vector<std::string> changed;
    std::vector<std::string> extras;  // the player's own jars in mods, never touched

    bool operator==(const AuditReport&) const = default;
};

// Compares every managed file with its recorded digest. Changes nothing; logs the player's own
// mods through `recorder` when there are any. A pack state that cannot be read or parsed gives
// an empty report; a structurally invalid one throws its check's error.
AuditReport audit_installation(const std::filesystem::path& game_dir, const DeliveryRecorder& recorder);

// True only after a completed file sync whose files are all intact and with no interrupted work
// pending. A structurally invalid pack state throws its check's error.
bool offline_launch_allowed(const std::filesystem::path& game_dir);

}  // namespace korva::delivery
