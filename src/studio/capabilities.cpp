/*
 * Decides which launcher operations the current mode allows. Each can_ method computes its right
 * from the mode and from whether an authority authenticated it. RIGHTS maps each right's name to
 * its method, so has and require can check a right given as text. require_creator guards studio
 * entry.
 */
#include "studio/capabilities.h"

#include <array>
#include <utility>

#include "core/errors.h"

namespace korva::studio {

namespace {

using Right = bool (Capabilities::*)() const;

struct NamedRight {
    std::string_view name;
    Right granted;
};

// has only knows the names listed here, so a new right needs an entry. With fewer entries than 12,
// the leftover slots have a null method, which has skips.
constexpr std::array<NamedRight, 12> RIGHTS = {{
    {"can_create_instance", &Capabilities::can_create_instance},
    {"can_use_studio", &Capabilities::can_use_studio},
    {"can_edit_project", &Capabilities::can_edit_project},
    {"can_export_client", &Capabilities::can_export_client},
    {"can_export_server", &Capabilities::can_export_server},
    {"can_validate_project", &Capabilities::can_validate_project},
    {"can_build_release", &Capabilities::can_build_release},
    {"can_prepare_submission", &Capabilities::can_prepare_submission},
    {"can_review_submission", &Capabilities::can_review_submission},
    {"can_mark_official", &Capabilities::can_mark_official},
    {"can_suspend_world", &Capabilities::can_suspend_world},
    {"can_publish", &Capabilities::can_publish},
}};

}  // namespace

Capabilities::Capabilities(std::string mode, bool authenticated_authority)
    : mode_(std::move(mode)), authenticated_authority_(authenticated_authority) {}

bool Capabilities::can_use_studio() const {
    // "creator" grants the studio without authentication. "reviewer" and "admin" grant it only
    // together with authenticated_authority, so an unauthenticated admin mode gets no studio
    // right.
    return mode_ == "creator" || authority_as("admin") || authority_as("reviewer");
}

bool Capabilities::can_review_submission() const {
    // An authenticated reviewer may review, but marking official and suspending need an
    // authenticated admin.
    return authority_as("admin") || authority_as("reviewer");
}

bool Capabilities::can_mark_official() const {
    return authority_as("admin");
}

bool Capabilities::can_suspend_world() const {
    return authority_as("admin");
}

bool Capabilities::has(std::string_view right) const {
    for (const NamedRight& named : RIGHTS)
        if (named.name == right && named.granted) return (this->*named.granted)();
    return false;
}

void Capabilities::require_creator() const {
    // Checks can_use_studio alone, the same test as require("can_use_studio") but with its own
    // message.
    if (!can_use_studio()) throw PermissionError("Включите Creator Mode в дополнительных настройках");
}

void Capabilities::require(std::string_view right) const {
    if (!has(right)) throw PermissionError("Операция недоступна для текущей роли");
}

}  // namespace korva::studio
