#pragma once
// The locks that serialise the store's changes inside the process: one per instance id, held
// around each read-modify-write of that instance (re-entrant, since a change may load and save),
// and one for the registry and the hidden list of every store.

#include <mutex>
#include <string_view>

namespace korva::instances {

std::recursive_mutex& instance_lock(std::string_view id);
std::mutex& registry_lock();

}  // namespace korva::instances
