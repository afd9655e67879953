/*
 * Reads the fields of one world's entry in a build access map. A missing map, entry or mode reads
 * as open, and any allowed flag that is not literally true refuses. It also builds the map the
 * window shows before the service answers.
 */
#include "play/access_rules.h"

#include "core/ascii.h"

namespace korva::play {

const core::Json* access_entry(const core::Json& access, const std::string& world_id) {
    if (!access.is_object()) return nullptr;
    auto found = access.find(world_id);
    if (found == access.end() || !found->is_object()) return nullptr;
    return &*found;
}

std::string access_mode(const core::Json* entry) {
    if (!entry) return "OPEN";
    auto mode = entry->find("mode");
    if (mode == entry->end() || !mode->is_string()) return "OPEN";
    // The mode is upper-cased, so a lower-case "maintenance" from the service reads the same as
    // "MAINTENANCE".
    return core::ascii_upper(mode->get<std::string>());
}

bool access_allowed(const core::Json* entry) {
    if (!entry) return true;
    auto allowed = entry->find("allowed");
    // A string "true" or the number 1 is not a boolean, so either one refuses access.
    return allowed != entry->end() && allowed->is_boolean() && allowed->get<bool>();
}

std::string access_message(const core::Json* entry) {
    if (entry) {
        auto message = entry->find("message");
        // An empty message falls back to ACCESS_REFUSED_TEXT, so a refusal never shows blank text.
        if (message != entry->end() && message->is_string() && !message->get<std::string>().empty())
            return message->get<std::string>();
    }
    return ACCESS_REFUSED_TEXT;
}

core::Json initial_build_access() {
    core::Json access = core::Json::object();
    // With allowed false, check_play refuses the main world until the service's real map replaces
    // this one.
    access["main"] = {{"mode", "MAINTENANCE"},
                      {"allowed", false},
                      {"message", "RIVETHOLM временно доступен только технической администрации."}};
    return access;
}

}  // namespace korva::play
