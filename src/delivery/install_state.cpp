/*
 * Converts delivery states between the enumeration and their stored texts, and converts install
 * snapshots to and from the JSON object stored for them. One table of twelve pairs serves both
 * lookups. The reader demands every field, present and of the right kind, through small helpers
 * that throw ValueError naming the field.
 */
#include "delivery/install_state.h"

#include <array>
#include <utility>

#include "core/errors.h"

namespace korva::delivery {

namespace {

using core::Json;

// Both lookups scan this table in order, so each state and each text must appear once. A state
// left out would be written as NOT_INSTALLED and could not be read back as itself.
constexpr std::array<std::pair<InstallState, std::string_view>, 12> NAMES = {{
    {InstallState::NOT_INSTALLED, "NOT_INSTALLED"},
    {InstallState::CHECKING, "CHECKING"},
    {InstallState::PREPARING, "PREPARING"},
    {InstallState::DOWNLOADING, "DOWNLOADING"},
    {InstallState::VERIFYING, "VERIFYING"},
    {InstallState::APPLYING, "APPLYING"},
    {InstallState::FINALIZING, "FINALIZING"},
    {InstallState::READY, "READY"},
    {InstallState::UPDATE_AVAILABLE, "UPDATE_AVAILABLE"},
    {InstallState::REPAIR_REQUIRED, "REPAIR_REQUIRED"},
    {InstallState::FAILED, "FAILED"},
    {InstallState::RUNNING, "RUNNING"},
}};

// find is used instead of at, so a missing key gives a ValueError that names it.
const Json& field(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end()) throw ValueError(std::string("Delivery state lacks ") + key);
    return *it;
}

std::string text(const Json& object, const char* key) {
    const Json& value = field(object, key);
    if (!value.is_string()) throw ValueError(std::string("Delivery state field is not text: ") + key);
    return value.get<std::string>();
}

// Only JSON integers pass: a value stored as 3.0 or "3" is refused.
std::int64_t whole(const Json& value, const char* key) {
    if (!value.is_number_integer()) throw ValueError(std::string("Delivery state field is not a number: ") + key);
    return core::whole_number(value);
}

}  // namespace

std::string_view state_name(InstallState state) {
    for (const auto& [value, name] : NAMES)
        if (value == state) return name;
    // Reached only for a state absent from NAMES, which is then stored as NOT_INSTALLED.
    return "NOT_INSTALLED";
}

std::optional<InstallState> state_from_name(std::string_view name) {
    for (const auto& [value, text] : NAMES)
        if (text == name) return value;
    return std::nullopt;
}

Json snapshot_json(const InstallSnapshot& snapshot) {
    Json out = Json::object();
    out["state"] = std::string(state_name(snapshot.state));
    out["operation_id"] = snapshot.operation_id;
    out["instance_id"] = snapshot.instance_id;
    out["current_file"] = snapshot.current_file;
    out["bytes_done"] = snapshot.bytes_done;
    // An unknown total is written as null rather than left out, because the reader requires the
    // key.
    out["bytes_total"] = snapshot.bytes_total ? Json(*snapshot.bytes_total) : Json(nullptr);
    out["error_kind"] = snapshot.error_kind;
    out["error"] = snapshot.error;
    out["updated_at"] = snapshot.updated_at;
    return out;
}

InstallSnapshot snapshot_from_json(const Json& value) {
    if (!value.is_object()) throw ValueError("Delivery state is not an object");
    InstallSnapshot snapshot;
    std::optional<InstallState> state = state_from_name(text(value, "state"));
    // An unknown text is an error here, unlike state_name, which falls back to NOT_INSTALLED.
    if (!state) throw ValueError("Unknown delivery state");
    snapshot.state = *state;
    snapshot.operation_id = text(value, "operation_id");
    snapshot.instance_id = text(value, "instance_id");
    snapshot.current_file = text(value, "current_file");
    snapshot.bytes_done = whole(field(value, "bytes_done"), "bytes_done");
    const Json& total = field(value, "bytes_total");
    // bytes_total must be present but may be null, which leaves the optional empty; any other
    // value must be an integer.
    if (!total.is_null()) snapshot.bytes_total = whole(total, "bytes_total");
    snapshot.error_kind = text(value, "error_kind");
    snapshot.error = text(value, "error");
    snapshot.updated_at = whole(field(value, "updated_at"), "updated_at");
    return snapshot;
}

}  // namespace korva::delivery
